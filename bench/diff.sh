#!/bin/bash
# The comparison of two backups of a company with 100,000 invoices beside
# reading both backups once: wall time and peak memory (maximum resident
# set), side by side, with the ratio.
#
#   bench/diff.sh [BUILD_DIR] [PAGES]
#
# BUILD_DIR (default build-bench) holds quillvault-cli and diff_backups
# (targets quillvault-cli and diff_backups); PAGES of 1000 invoices (default
# 100). The newer backup has one page of changed invoices and one invoice
# deleted. Needs GNU time (apt-get install time).
set -euo pipefail

build=${1:-build-bench}
pages=${2:-100}
cli=$build/src/quillvault-cli
tool=$build/bench/diff_backups
[ -x /usr/bin/time ] || { echo "install GNU time (apt-get install time)" >&2; exit 2; }
[ -x "$cli" ] && [ -x "$tool" ] || { echo "build quillvault-cli and diff_backups in $build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
"$tool" write "$work" "$pages"
older=$work/Bench_Bakery-Manifest-2026-11-30-040000.json
newer=$work/Bench_Bakery-Manifest-2026-12-31-040000.json
echo "$(du -sh "$work" | cut -f1) in $((2 * pages)) pages of 1000 invoices"

measure() { # NAME COMMAND...: prints "seconds peak-KB"
    local out=$work/time.txt status=0
    /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>"$work/stderr.txt" || status=$?
    # diff ends with 13 when the backups differ, as they do here.
    if [ "$status" -ne 0 ] && [ "$status" -ne 13 ]; then cat "$work/stderr.txt" >&2; exit 1; fi
    tail -n 1 "$out" # GNU time puts a line on a non-zero status first
}

# The first read also brings the files into the page cache.
measure "$tool" read "$older" "$newer" >/dev/null
read -r read_s read_kb < <(measure "$tool" read "$older" "$newer")
read -r diff_s diff_kb < <(measure "$cli" diff "$older" "$newer" --output "$work/changes.txt")
grep -m1 "^Invoice " "$work/changes.txt" | sed 's/^/changes found: /'
printf "%-34s %10s %12s\n" "" "wall (s)" "peak (MB)"
printf "%-34s %10s %12d\n" "read both backups once" "$read_s" $((read_kb / 1024))
printf "%-34s %10s %12d\n" "quillvault-cli diff" "$diff_s" $((diff_kb / 1024))
awk -v d="$diff_s" -v r="$read_s" 'BEGIN { printf "diff / read: %.2f (at most 2)\n", d / r }'
