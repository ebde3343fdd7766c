#!/bin/bash
# Where a whole backup's time goes: pauses, waiting for the service and local
# work, with the CPU it used and its peak memory, for the sandbox's demo
# company and for the same company with 20,000 invoices, in each format.
#
#   bench/backup_split.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) holds quillvault-cli (target quillvault-cli);
# nothing is built here. The sandbox runs on 127.0.0.1 without its rate limit,
# and the program's settings, credential file and output stay in a scratch
# folder that is removed at the end. Needs /usr/bin/time (apt-get install time).
set -euo pipefail

build=${1:-build-bench}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$build" 2>/dev/null && pwd)/src/quillvault-cli
python=/usr/bin/python3
[ -x /usr/bin/time ] || { echo "install /usr/bin/time (apt-get install time)" >&2; exit 2; }
[ -x "$cli" ] || { echo "build quillvault-cli in $build first" >&2; exit 2; }

. "$root/bench/tools/bench_session.sh"

# One whole backup; appends a row to the table.
rows=()
backup() {
    local company=$1 format=$2 log=$work/backup.log
    local out=$work/out/$company-$format
    mkdir -p "$out"
    /usr/bin/time -f %M -o "$work/rss" "$cli" backup --format "$format" --output "$out" \
        --password-file "$password_file" > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
    rows+=("$("$python" - "$company" "$format" "$log" "$(tail -1 "$work/rss")" <<'PY'
import re, sys
company, form, log, rss_kb = sys.argv[1], sys.argv[2], open(sys.argv[3]).read(), int(sys.argv[4])
pages = re.search(r"Downloaded (\d+) of \d+ backup files\.", log).group(1)
files = re.search(r"Saved (\d+) of \d+ attachment files\.", log)
t = re.search(r"Time: ([\d.]+) s: pauses ([\d.]+) s, waiting for the service ([\d.]+) s \((\d+) requests?\), "
              r"local work ([\d.]+) s \(CPU ([\d.]+) s\)\.", log)
wall, pauses, waiting, requests, local, cpu = (t.group(i) for i in range(1, 7))
pages_text = pages + (" + %s files" % files.group(1) if files else "")
share = lambda part: "%s s (%.0f%%)" % (part, 100 * float(part) / float(wall)) if float(wall) else part + " s"
print("| %s | %s | %s / %s | %s s | %s | %s | %s | %s s | %.0f%% | %.1f MB |" % (
    company, form, pages_text, requests, wall, share(pauses), share(waiting), share(local), cpu,
    100 * float(cpu) / float(wall) if float(wall) else 0, rss_kb / 1024))
PY
)")
    rm -rf "$out"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start_sandbox --rate-limit 0
authorise
for format in xml json csv; do backup "demo (2,345 invoices)" "$format"; done
stop_sandbox
start_sandbox --rate-limit 0 --size Invoice=20000
for format in xml json csv; do backup "20,000 invoices" "$format"; done
stop_sandbox

# Other work on the machine (fuzzers run at nice 10 beside the benches here)
# takes CPU from the program and from the sandbox alike.
niced=$(ps -eo ni=,pcpu= | awk '$1 >= 10 && $2 >= 10 {n++} END {print n + 0}')
printf 'Whole backups with attachment files, sandbox on 127.0.0.1 without rate limit; %d cores;\n' "$(nproc)"
printf 'load average %s before, %s after; %d processes at nice 10 or more busy (>= 10%% CPU) at the end.\n\n' \
    "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "$niced"
printf '| Company | Format | Pages (+ attachment files) / requests | Wall | Pauses | Waiting for the service | Local work | CPU | CPU / wall | Peak RSS |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
printf '%s\n' "${rows[@]}"
