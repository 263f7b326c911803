#!/usr/bin/env bash
# Runs every benchmark program the build lists; each prints its figures beside its baseline. With
# a number of repetitions, each row runs that many times and its mean, median, spread and
# coefficient of variation are shown.
set -euo pipefail
build=${1:-build}
repetitions=${2:-}
options=(--benchmark_counters_tabular=true)
if [ -n "$repetitions" ]; then
  options+=(--benchmark_repetitions="$repetitions" --benchmark_display_aggregates_only=true)
fi
while IFS= read -r bench; do
  [ -n "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "${options[@]}"
done < "$build/benches.txt"
