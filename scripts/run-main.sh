#!/usr/bin/env bash
# Starts the main job of `make run`.
set -euo pipefail
build=${1:-build}
exec "$build/tools/qm-config" summary
