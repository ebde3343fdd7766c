#!/bin/bash
# Whole-process wall time and peak memory of the JSON copies of
# quillvault-cli against jq and Python on the same page, side by side in one
# run, with ratios to jq; then of the XML copies of the same records beside a
# plain file copy.
#
#   bench/compare.sh [BUILD_DIR] [RUNS] [PAGE.json] [PAGE.xml]
#
# BUILD_DIR (default build-bench) holds quillvault-cli and write_invoice_page
# (targets quillvault-cli and write_invoice_page); without a PAGE the bench's
# 1000-invoice page is written. Needs hyperfine and jq (apt-get install
# hyperfine jq).
set -euo pipefail

build=${1:-build-bench}
runs=${2:-10}
page=${3:-}
cli=$build/src/quillvault-cli
for tool in hyperfine jq /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "install $tool (apt-get install hyperfine jq time)" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "build quillvault-cli in $build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program's settings and data stay in the scratch folder.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
if [ -z "$page" ]; then
    "$build/bench/write_invoice_page" json "$work/page.json"
    page=$work/page.json
fi
xml_page=${4:-}
if [ -z "$xml_page" ]; then
    "$build/bench/write_invoice_page" xml "$work/page.xml"
    xml_page=$work/page.xml
fi
python=/usr/bin/python3

names=("quillvault-cli convert --to json" "quillvault-cli convert --to csv" "jq --indent 3 ."
       "Python json load + dump" "quillvault-cli --version")
commands=("$cli convert --to json $page $work/out.json"
          "$cli convert --to csv $page $work/out.csv"
          "jq --indent 3 . $page > $work/jq.json"
          "$python -c 'import json,sys; json.dump(json.load(open(sys.argv[1])), open(sys.argv[2],\"w\"), indent=3)' $page $work/py.json"
          "$cli --version")

hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null

# Peak resident memory: the median over the same number of runs.
peak_kb() {
    local i values=()
    for ((i = 0; i < runs; i++)); do
        values+=("$(/usr/bin/time -f %M bash -c "$1" 2>&1 >/dev/null | tail -1)")
    done
    printf '%s\n' "${values[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

size=$(stat -c %s "$page")
printf 'Page: %s (%.2f MB), %d runs each, medians; load average: %s\n\n' "$page" \
    "$(echo "$size / 1000000" | bc -l)" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| Command | Wall | Peak memory | Wall / jq | Memory / page |\n|---|---|---|---|---|\n'
jq_ms=$(jq '.results[2].median * 1000' "$work/times.json")
for i in "${!names[@]}"; do
    ms=$(jq ".results[$i].median * 1000" "$work/times.json")
    kb=$(peak_kb "${commands[$i]}")
    printf '| `%s` | %.1f ms | %.1f MB | %.2f | %.1f |\n' "${names[$i]}" "$ms" "$(echo "$kb / 1024" | bc -l)" \
        "$(echo "$ms / $jq_ms" | bc -l)" "$(echo "$kb * 1024 / $size" | bc -l)"
done

# The XML page of the same records: structured and raw copies beside a plain
# file copy, which a raw copy adds only its check to.
xml_names=("quillvault-cli convert --to xml" "quillvault-cli convert --to xml --raw" "cp")
xml_commands=("$cli convert --to xml $xml_page $work/out.xml"
              "$cli convert --to xml --raw $xml_page $work/raw.xml"
              "cp $xml_page $work/copy.xml")
hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/xml-times.json" "${xml_commands[@]}" >/dev/null
xml_size=$(stat -c %s "$xml_page")
printf '\nXML page: %s (%.2f MB)\n\n' "$xml_page" "$(echo "$xml_size / 1000000" | bc -l)"
printf '| Command | Wall | Peak memory | Memory / page |\n|---|---|---|---|\n'
for i in "${!xml_names[@]}"; do
    ms=$(jq ".results[$i].median * 1000" "$work/xml-times.json")
    kb=$(peak_kb "${xml_commands[$i]}")
    printf '| `%s` | %.1f ms | %.1f MB | %.1f |\n' "${xml_names[$i]}" "$ms" "$(echo "$kb / 1024" | bc -l)" \
        "$(echo "$kb * 1024 / $xml_size" | bc -l)"
done
