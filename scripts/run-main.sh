#!/usr/bin/env bash
# The main job of `make run`: what a user starts. The service, unless one answers already, then
# the host program `quillmar` with the main window; a service started here ends with quillmar.
# Without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) nothing is started.
#
#   run-main.sh [BUILD_DIR]        (QT_QPA_PLATFORM=offscreen runs both without a display)
set -euo pipefail
build=${1:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no display: run on a desktop, or set QT_QPA_PLATFORM=offscreen" >&2
  exit 1
fi

service_pid=""
quillmar_pid=""

# Ends what this script started: quillmar first, then the service it may have started.
finish() {
  for pid in $quillmar_pid $service_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# With no message given qm-ipc reads messages from its standard input: it gets none.
service_answers() { "$build/tools/qm-ipc" --no-wait _service </dev/null >/dev/null 2>&1; }

if ! service_answers; then
  "$build/bin/service" &
  service_pid=$!
  for _ in $(seq 100); do
    service_answers && break
    kill -0 "$service_pid" 2>/dev/null || { echo "the service ended at its start" >&2; exit 1; }
    sleep 0.1
  done
fi

# The simulated peers a user of `make run` can connect to, unless another fixture is named.
here=$(cd "$(dirname "$0")" && pwd)
export QUILLMAR_CORE_FIXTURE="${QUILLMAR_CORE_FIXTURE:-$here/../examples/demo-peers.json}"

"$build/bin/quillmar" &
quillmar_pid=$!
status=0
wait "$quillmar_pid" || status=$?
quillmar_pid=""
exit "$status"
