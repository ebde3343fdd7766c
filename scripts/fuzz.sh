#!/usr/bin/env bash
# Fuzzes the program's parsers: builds the libFuzzer targets in build-fuzz
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each target
# for the given number of seconds on a working corpus in build-fuzz/corpus,
# grown from fuzz/seeds (which is never written). Prints one line per target
# and exits non-zero when any target found a crash, leak, timeout or excess
# memory use; the reproducer's path is printed.
#   bash scripts/fuzz.sh [seconds] [target...]     (default: 60, every target)
# Reproduce a finding: build-fuzz/fuzz/fuzz_<target> <reproducer>
set -euo pipefail
cd "$(dirname "$0")/.."

all=(csv json xml response credentials updates)
seconds=${1:-60}
if [ $# -gt 0 ]; then shift; fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: the time must be a whole number of seconds" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all[@]}"); fi
for t in "${targets[@]}"; do
  if [[ " ${all[*]} " != *" $t "* ]]; then
    echo "fuzz: no target '$t' (targets: ${all[*]})" >&2
    exit 2
  fi
done

export LC_ALL=C.UTF-8
build=build-fuzz
mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  >"$build/fuzz-configure.log" 2>&1; then
  tail -n 30 "$build/fuzz-configure.log" >&2
  exit 2
fi
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >"$build/fuzz-build.log" 2>&1; then
  grep -E "error|FAILED" "$build/fuzz-build.log" | head -n 30 >&2
  exit 2
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

found=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  for seed in fuzz/seeds/"$t"/*; do
    [ -e "$corpus/$(basename "$seed")" ] || cp "$seed" "$corpus/"
  done
  dict=()
  case "$t" in
    json | csv | response) dict=(-dict=fuzz/dict/json.dict) ;;
    xml) dict=(-dict=fuzz/dict/xml.dict) ;;
  esac
  marker="$build/fuzz-logs/.$t.start"
  touch "$marker"
  status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" "$corpus" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  size=$(find "$corpus" -type f | wc -l)
  reproducers=$(find "$findings" -type f -newer "$marker" | sort)
  rm -f "$marker"
  if [ "$status" -ne 0 ] || [ -n "$reproducers" ]; then
    found=1
    reason=$(grep -m 1 -oE 'ERROR: [A-Za-z]+: [^ ]+( [^ ]+)?|fuzz check failed: .*|wx assertion failed: .*' "$log" ||
      echo "exit status $status")
    echo "fuzz $t: FOUND ($reason) after ${execs:-?} executions; log $log"
    for r in $reproducers; do echo "  reproducer: $r"; done
  else
    echo "fuzz $t: nothing found in ${execs:-?} executions (${rate:-?}/s), ${cov:-cov: ?}, corpus $size files"
  fi
done
exit "$found"
