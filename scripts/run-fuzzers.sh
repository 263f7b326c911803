#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds. Corpora grow under the build
# tree, seeded from tests/fuzz/corpus/<target> when present; crashes land in fuzz-artifacts/.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/fuzz-artifacts"
status=0
while IFS= read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  echo "== $name (${seconds}s)"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$root/fuzz-artifacts/$name-" "$corpus" "${seeds[@]}"; then
    echo "$name: crash found, see fuzz-artifacts/"
    status=1
  fi
done < "$build/fuzzers.txt"
exit $status
