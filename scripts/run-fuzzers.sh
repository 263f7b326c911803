#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds, up to `jobs` targets side by side
# (default: the number of cores). Corpora grow under the build tree, seeded from
# tests/fuzz/corpus/<target> when present; crashes land in fuzz-artifacts/. A target fails on a
# crash and on any sanitizer report, even one that let it run on. Each target's runs and coverage
# are printed once all have ended, in the build's order.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/fuzz-artifacts" "$build/fuzz-logs"
# A report stops the process at once (the build also compiles the checks as non-recoverable).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# Runs one target and leaves its exit status beside its log.
run_one() {
  local fuzzer=$1 name corpus log seeds=()
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus"
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  local result=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$root/fuzz-artifacts/$name-" "$corpus" "${seeds[@]}" > "$log" 2>&1 || result=$?
  echo "$result" > "$log.status"
}

fuzzers=()
while IFS= read -r fuzzer; do
  [ -n "$fuzzer" ] && fuzzers+=("$fuzzer")
done < "$build/fuzzers.txt"
echo "== ${#fuzzers[@]} targets, ${seconds}s each, $jobs side by side"
running=0
for fuzzer in "${fuzzers[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$build/fuzz-logs/$(basename "$fuzzer").log.status"
  run_one "$fuzzer" &
  running=$((running + 1))
done
wait || true

status=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  log="$build/fuzz-logs/$name.log"
  echo "== $name"
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|peak_rss_mb)|runtime error:|==[0-9]+==ERROR|^SUMMARY' "$log" || true
  result=$(cat "$log.status" 2>/dev/null || echo "no status")
  if [ "$result" != 0 ]; then
    echo "$name: crash found (exit $result), see fuzz-artifacts/ and $log"
    status=1
  elif grep -qE 'runtime error:|==[0-9]+==(ERROR|WARNING): [A-Za-z]*Sanitizer|^SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
    echo "$name: sanitizer report, see $log"
    status=1
  fi
done
exit $status
