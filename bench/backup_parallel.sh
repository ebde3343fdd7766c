#!/bin/bash
# A whole backup at the service's speed: the sandbox behind a proxy that gives
# its data answers the service's latency (300 ms plus 0.2 ms per KB of an
# answer), the service's limits on (10 requests in progress, 10 a second, 500 a
# minute per company), companies of 20,000 and 100,000 invoices in JSON and
# XML. Each run is printed beside the floor that those limits set for the very
# same requests, computed from their own service times as the proxy measured
# them, and with its peak memory.
#
#   bench/backup_parallel.sh [BUILD_DIR] [SIZES...]
#
# BUILD_DIR (default build-bench) holds quillvault-cli; SIZES default to
# "20000 100000" invoices. QV_BENCH_PARALLEL (default 10) is passed as
# --parallel, QV_BENCH_FORMATS (default "json xml") are the formats. Attachment files and reports are left out:
# the sandbox's storage host has no latency of the service's. Needs /usr/bin/time (apt-get install time).
set -euo pipefail

build=${1:-build-bench}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)
parallel=${QV_BENCH_PARALLEL:-10}
read -r -a formats <<< "${QV_BENCH_FORMATS:-json xml}"
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$build" 2>/dev/null && pwd)/src/quillvault-cli
python=/usr/bin/python3
[ -x /usr/bin/time ] || { echo "install /usr/bin/time (apt-get install time)" >&2; exit 2; }
[ -x "$cli" ] || { echo "build quillvault-cli in $build first" >&2; exit 2; }

. "$root/bench/tools/bench_session.sh"

. "$root/bench/tools/with_latency_proxy.sh"

rows=()
backup() {
    local company=$1 format=$2 log=$work/backup.log
    local out=$work/out/$company-$format
    mkdir -p "$out"
    : > "$work/proxy.log"
    # Each run starts as a run of its own would, in a second and a minute of
    # its own: the warm-up or the run before it (another process, so another
    # pacer) would get it throttled, which costs the service's minute.
    "$python" -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1]).read()' \
        "$SANDBOX_URL/_control/rate-limit?reset=1"
    /usr/bin/time -f %M -o "$work/rss" "$cli" backup --format "$format" --no-attachments --no-reports --parallel "$parallel" \
        --output "$out" --password-file "$password_file" > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
    rows+=("$("$python" - "$company" "$format" "$log" "$(tail -1 "$work/rss")" "$work/proxy.log" <<'PY'
import json, re, sys
company, form, log, rss_kb, proxy_log = sys.argv[1], sys.argv[2], open(sys.argv[3]).read(), int(sys.argv[4]), sys.argv[5]
files = re.search(r"Downloaded (\d+) of \d+ backup files\.", log).group(1)
wall = float(re.search(r"Time: ([\d.]+) s", log).group(1))
reads = re.search(r"Reads: (\d+) data request", log).group(1)
requests = [json.loads(line) for line in open(proxy_log) if line.strip()]
n = len(requests)
service = sum(r["seconds"] for r in requests)
throttled = sum(1 for r in requests if r["status"] == 429)
# What the service's limits allow for these requests: ten in progress at once,
# ten starts a second, 500 a minute.
floor = max(service / 10.0, (n - 1) / 10.0, 60.0 * ((n - 1) // 500))
print("| %s | %s | %s | %d (%s reads, %d throttled) | %.1f s | %.1f s | %.2f | %.1f MB |" % (
    company, form, files, n, reads, throttled, wall, floor, wall / floor if floor else 0, rss_kb / 1024))
PY
)")
    cp "$work/proxy.log" "${QV_BENCH_KEEP_LOG:-/dev/null}" 2>/dev/null || true
    rm -rf "$out"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
first=1
for size in "${sizes[@]}"; do
    start_sandbox --size "Invoice=$size"
    # The consent goes to the sandbox itself, the backups through the proxy.
    if [ $first = 1 ]; then
        authorise
        first=0
    fi
    # The sandbox makes a type's records on its first query, holding every
    # other request meanwhile (the service has them at hand): a first run
    # straight to the sandbox, not measured, lets it make them.
    "$cli" backup --format json --no-attachments --no-reports --quiet --output "$work/warm-up" --password-file "$password_file" \
        > "$work/warm-up.log" 2>&1 || { cat "$work/warm-up.log" >&2; exit 1; }
    rm -rf "$work/warm-up"
    start_proxy
    for format in "${formats[@]}"; do backup "$(printf "%'d" "$size") invoices" "$format"; done
    stop_proxy
    stop_sandbox
done

printf 'Whole backups through the latency proxy (300 ms + 0.2 ms/KB per data answer), the service'"'"'s limits on,\n'
printf -- '--parallel %s, no attachment files; %d cores; load average %s before, %s after.\n\n' "$parallel" "$(nproc)" \
    "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| Company | Format | Files | Data requests | Run | Floor of the limits | Run / floor | Peak RSS |\n'
printf '|---|---|---|---|---|---|---|---|\n'
printf '%s\n' "${rows[@]}"
