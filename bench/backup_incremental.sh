#!/bin/bash
# A nightly incremental backup beside the full backup it builds on: a company
# of 100,000 invoices (or SIZE), a full backup, 50 invoices changed through
# the sandbox's write side, then an incremental run; the data requests and the
# wall time of both side by side, straight to the sandbox and through the
# latency proxy (300 ms plus 0.2 ms per KB of each data answer), the service's
# limits on. Beside the data requests, the reads the sandbox metered (it
# counts each query of a batch request as one read, as the service is said to).
#
#   bench/backup_incremental.sh [BUILD_DIR] [SIZE] [CHANGES]
#
# BUILD_DIR (default build-bench) holds quillvault-cli. JSON, --parallel 10,
# no attachment files and no reports (both runs would take them whole).
set -euo pipefail

build=${1:-build-bench}
size=${2:-100000}
changes=${3:-50}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$build" 2>/dev/null && pwd)/src/quillvault-cli
python=/usr/bin/python3
[ -x "$cli" ] || { echo "build quillvault-cli in $build first" >&2; exit 2; }

. "$root/bench/tools/bench_session.sh"

. "$root/bench/tools/with_latency_proxy.sh"

usage() {
    "$python" -c 'import json, sys, urllib.request; print(json.load(urllib.request.urlopen(sys.argv[1]))["reads"])' \
        "$SANDBOX_URL/_control/usage?reset=$1"
}

# backup OUT [OPTIONS...]: prints "requests seconds metered-reads" of the run.
backup() {
    local out=$1 log=$work/backup.log
    shift
    usage 1 > /dev/null
    "$cli" backup --format json --no-attachments --no-reports --output "$out" --password-file "$password_file" "$@" \
        > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
    "$python" - "$log" "$@" <<'PY'
import re, sys
log = open(sys.argv[1]).read()
if "--incremental" in sys.argv and "Backed up in full" in log:
    sys.exit("the incremental run was a full one")
print(re.search(r"Reads: (\d+) data request", log).group(1), re.search(r"Time: ([\d.]+) s", log).group(1))
PY
    usage 0
}

rows=()
start_sandbox --size "Invoice=$size"
authorise
# The sandbox makes a type's records on its first query (the service has them
# at hand): a first run, not measured, lets it make them.
backup "$work/warm-up" > /dev/null
rm -rf "$work/warm-up"
for latency in no yes; do
    out=$work/out-$latency
    [ $latency = yes ] && start_proxy
    read -r full_reads full_time full_metered < <(backup "$out" | paste -sd' ')
    "$python" "$root/tests/support/sandbox_writes.py" "$SANDBOX_URL" invoices "$changes" > /dev/null
    read -r inc_reads inc_time inc_metered < <(backup "$out" --incremental | paste -sd' ')
    [ $latency = yes ] && stop_proxy
    rows+=("$("$python" -c 'import sys; a = sys.argv[1:]; fr, ft, fm, ir, it, im = int(a[1]), float(a[2]), int(a[3]), int(a[4]), float(a[5]), int(a[6]); print("| %s | %d | %.1f s | %d | %d | %.1f s | %d | 1/%.0f | 1/%.0f | 1/%.0f |" % (a[0], fr, ft, fm, ir, it, im, fr / ir, ft / it, fm / im))' \
        "$latency" "$full_reads" "$full_time" "$full_metered" "$inc_reads" "$inc_time" "$inc_metered")")
    rm -rf "$out"
done
stop_sandbox

printf "%'d invoices, %d of them changed between the runs; JSON, --parallel 10, no attachment files or reports; %d cores, load average %s.\n\n" \
    "$size" "$changes" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| Latency proxy | Full: data requests | Full: wall time | Full: metered reads | Incremental: data requests | Incremental: wall time | Incremental: metered reads | Requests | Time | Metered reads |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
printf '%s\n' "${rows[@]}"
