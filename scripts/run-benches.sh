#!/usr/bin/env bash
# Runs every benchmark program the build lists; each prints its figures beside its baseline.
set -euo pipefail
build=${1:-build}
while IFS= read -r bench; do
  [ -n "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done < "$build/benches.txt"
