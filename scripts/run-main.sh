#!/usr/bin/env bash
# Starts the main job of `make run`: the service in the foreground. It writes its log files and,
# as standard error is a terminal, the same lines to the terminal; QUILLMAR_LOG sets the level.
set -euo pipefail
build=${1:-build}
exec "$build/bin/service"
