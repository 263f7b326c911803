#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds. Corpora grow under the build
# tree, seeded from tests/fuzz/corpus/<target> when present; crashes land in fuzz-artifacts/.
# A target fails on a crash and on any sanitizer report, even one that let it run on.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/fuzz-artifacts"
# A report stops the process at once (the build also compiles the checks as non-recoverable).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
while IFS= read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$(dirname "$log")"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  echo "== $name (${seconds}s)"
  result=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$root/fuzz-artifacts/$name-" "$corpus" "${seeds[@]}" > "$log" 2>&1 || result=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|peak_rss_mb)|runtime error:|==[0-9]+==ERROR|^SUMMARY' "$log" || true
  if [ "$result" -ne 0 ]; then
    echo "$name: crash found (exit $result), see fuzz-artifacts/ and $log"
    status=1
  elif grep -qE 'runtime error:|==[0-9]+==(ERROR|WARNING): [A-Za-z]*Sanitizer|^SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
    echo "$name: sanitizer report, see $log"
    status=1
  fi
done < "$build/fuzzers.txt"
exit $status
