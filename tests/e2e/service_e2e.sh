#!/usr/bin/env bash
# The service program from outside, as a user would run it: a copy of the test-key build beside
# a signed custom-client file that names its own application, in a home directory of its own,
# driven with qm-ipc. Every step must pass; the first failing one ends the script with status 1.
#
#   service_e2e.sh SERVICE QM_IPC QM_SIGN_CUSTOM FAKE_RENDEZVOUS SEED_FILE
set -euo pipefail

service_bin=$1 qm_ipc=$2 sign=$3 fake=$4 seed_file=$5

T=$(mktemp -d /tmp/qm-e2e-XXXXXX)
APP="QmE2E-$$-$RANDOM"
LOG="$T/home/Library/Logs/$APP/service/service_rCURRENT.log"
service_pid=""
fake_pid=""

cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill -9 "$service_pid" 2>/dev/null || true
  rm -rf "$T" "/tmp/$APP"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$LOG" ]; then echo "--- end of the service log:" >&2; tail -40 "$LOG" >&2; fi
  exit 1
}
step() { echo "== $*"; }

# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds or the time is up.
wait_for() {
  local tenths=$(($1 * 10)); shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Every waited message here has one reply; a slow one (a store syncing to a busy disk) is waited
# for up to 10 s instead of being taken for none.
ipc() { "$qm_ipc" --app "$APP" --wait 10000 --replies 1 _service "$@"; }
log_has() { grep -qF -- "$1" "$LOG"; }
log_count() { grep -cF -- "$1" "$LOG" || true; }
log_count_above() { [ "$(log_count "$1")" -gt "$2" ]; }
nat_type_is() { ipc '{"t":"NatType"}' | grep -qF "{\"t\":\"NatType\",\"c\":$1}"; }

# Starts the fake rendezvous server with the given arguments, ending the one before; sets fake_pid
# and fake_port.
start_fake() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid"; wait "$fake_pid" 2>/dev/null || true; fi
  : > "$T/fake.port"
  "$fake" "$@" > "$T/fake.port" &
  fake_pid=$!
  wait_for 10 test -s "$T/fake.port" || fail "the fake rendezvous server did not start"
  fake_port=$(head -1 "$T/fake.port")
}

# A change of options that ends in direct mode starts a measurement; when a run was still ending
# (its mark not yet released), the change is made again, at most three times.
measure_nat() {
  local server=$1 name=$2
  local before
  before=$(log_count "Tested nat type: $name")
  for attempt in 1 2 3; do
    ipc "{\"t\":\"Options\",\"c\":{\"custom-rendezvous-server\":\"$server\",\"allow-websocket\":\"Y\"}}" \
      | grep -qF '{"t":"Options","c":null}' || fail "options with allow-websocket were not acknowledged"
    wait_for 5 nat_type_is 2 || fail "a WebSocket connection did not make the NAT type 2"
    ipc "{\"t\":\"Options\",\"c\":{\"custom-rendezvous-server\":\"$server\"}}" >/dev/null
    if wait_for 5 log_count_above "Tested nat type: $name" "$before"; then return 0; fi
  done
  fail "no NAT measurement found $name"
}

step "lay out the application"
mkdir -p "$T/bin" "$T/Resources" "$T/home"
cp "$service_bin" "$T/bin/service"
install -m 600 "$seed_file" "$T/seed"
printf '{"app-name":"%s","default-settings":{"theme":"dark"}}' "$APP" > "$T/custom.json"
"$sign" --seed-file "$T/seed" "$T/custom.json" > "$T/Resources/custom.txt" || fail "signing custom.json"

step "plant what stores killed half-way left behind"
prefs="$T/home/Library/Preferences/com.quillmar.$APP"
mkdir -p "$prefs"
sleep 0 & dead_pid=$!
wait "$dead_pid"
stale="$prefs/${APP}2.${dead_pid}_ThreadId(1)_1734800000123456789"
young="$prefs/${APP}2.${dead_pid}_ThreadId(2)_1734800000123456790"
live="$prefs/${APP}_local.$$_ThreadId(1)_1734800000123456791"
for f in "$stale" "$young" "$live"; do printf 'half a record' > "$f"; done
touch -d '2 minutes ago' "$stale" "$live"

step "start the service"
HOME="$T/home" "$T/bin/service" > "$T/service.out" 2>&1 &
service_pid=$!
wait_for 10 test -S "/tmp/$APP/ipc_service" || fail "the socket /tmp/$APP/ipc_service did not appear"
wait_for 10 test -s "/tmp/$APP/ipc_service.pid" || fail "the pid file did not appear"
[ "$(cat "/tmp/$APP/ipc_service.pid")" = "$service_pid" ] || fail "the pid file does not hold the service's pid"

step "the start-up removed only the old temporary file of a dead writer"
[ ! -e "$stale" ] || fail "the old temporary file of a dead writer is still there"
[ -e "$young" ] || fail "a temporary file younger than 60 s was removed"
[ -e "$live" ] || fail "the temporary file of a live process was removed"
wait_for 5 log_has "Removed the stale temporary file $stale" || fail "the removal was not logged"

step "the log names the user in the line format"
user=$(id -un)
wait_for 5 log_has "Username: $user" || fail "no Username line in $LOG"
grep -qE "^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6} [+-][0-9]{2}:[0-9]{2}\] INFO \[src/platform/macos/service\.cpp:[0-9]+\] Username: $user\$" "$LOG" \
  || fail "the Username line does not have the log line format"

step "SystemInfo"
ipc '{"t":"SystemInfo"}' | grep -qF "log_path: $T/home/Library/Logs/$APP, config: " || fail "SystemInfo has no log_path"
ipc '{"t":"SystemInfo"}' | grep -qF ", username: $user\"" || fail "SystemInfo has no username"

step "Options, set and get"
ipc '{"t":"Options"}' | grep -qF '"theme":"dark"' && fail "a local setting of the custom client reached the service options"
ipc '{"t":"Options","c":{"e2e-option":"value 1"}}' | grep -qF '{"t":"Options","c":null}' || fail "the options set was not acknowledged"
ipc '{"t":"Options"}' | grep -qF '"e2e-option":"value 1"' || fail "the option set is not read back"

step "CheckHwcodec starts the checker, whose child cannot serve beside the service"
failures_before=$(log_count "Failed to start ipc_service: ")
ipc --no-wait '{"t":"CheckHwcodec"}'
wait_for 40 log_has "Check hwcodec config, exit with: " || fail "the checker reported no exit"
log_has "Check hwcodec config, exit with: exit status: 1" || fail "the checker's child did not exit with status 1"
[ "$(log_count "Failed to start ipc_service: ")" -eq $((failures_before + 1)) ] || fail "the child did not log its failure once"

step "HwCodecConfig, set and get"
ipc --no-wait '{"t":"HwCodecConfig","c":"{\"signature\":7,\"ram_encode\":[{\"name\":\"h264_vaapi\",\"mc_name\":\"x\",\"format\":\"H264\",\"priority\":1,\"hwdevice\":\"AV_HWDEVICE_TYPE_VAAPI\"}],\"other\":1}"}'
expected='{"t":"HwCodecConfig","c":"{\"signature\":7,\"ram_encode\":[{\"name\":\"h264_vaapi\",\"format\":\"H264\",\"priority\":1,\"hwdevice\":\"AV_HWDEVICE_TYPE_VAAPI\"}],\"ram_decode\":[]}"}'
hwcodec_answer_is() { ipc '{"t":"HwCodecConfig"}' | grep -qxF -- "$1"; }
wait_for 5 hwcodec_answer_is "$expected" || fail "HwCodecConfig did not answer the record: $(ipc '{"t":"HwCodecConfig"}')"
hwcodec_file="$T/home/Library/Preferences/com.quillmar.$APP/${APP}_hwcodec.toml"
printf "config = '''\n{\n  \"signature\": 7,\n  \"ram_encode\": [\n    {\n      \"name\": \"h264_vaapi\",\n      \"format\": \"H264\",\n      \"priority\": 1,\n      \"hwdevice\": \"AV_HWDEVICE_TYPE_VAAPI\"\n    }\n  ],\n  \"ram_decode\": []\n}'''\n" > "$T/hwcodec.expected"
cmp -s "$T/hwcodec.expected" "$hwcodec_file" || fail "the _hwcodec file differs from the expected bytes"

step "NAT type 2 when the two ports differ"
start_fake --ports 40001,40002
closed_port=$fake_port
measure_nat "127.0.0.1:$fake_port" SYMMETRIC
wait_for 5 nat_type_is 2 || fail "NatType is not 2"

step "NAT type 1 when the two ports are equal"
start_fake --server-list "5,127.0.0.1:$closed_port,@self"
measure_nat "127.0.0.1:$fake_port" ASYMMETRIC
wait_for 5 nat_type_is 1 || fail "NatType is not 1"

step "the latency test moves to the server that answers"
servers="127.0.0.1:$closed_port,127.0.0.1:$fake_port"
ipc "{\"t\":\"Options\",\"c\":{\"rendezvous-servers\":\"$servers\"}}" >/dev/null
rendezvous_starts_with() {
  ipc '{"t":"Config","c":["rendezvous_server",null]}' | grep -qF "{\"t\":\"Config\",\"c\":[\"rendezvous_server\",\"$1,"
}
# The first listed server is the closed one, so the answer can only move through the test.
rendezvous_starts_with "127.0.0.1:$closed_port" || fail "before the test the first listed server is not in use"
ipc --no-wait '{"t":"TestRendezvousServer"}'
wait_for 3 rendezvous_starts_with "127.0.0.1:$fake_port" || fail "the rendezvous server did not move to 127.0.0.1:$fake_port"

step "a stored server address of 36,000 characters is tested without harm"
long=$(printf 'ab:%.0s' $(seq 12000))
tests_before=$(log_count "Testing nat ...")
failures_before=$(log_count "test nat: ")
for attempt in 1 2 3; do
  ipc "{\"t\":\"Options\",\"c\":{\"custom-rendezvous-server\":\"$long\",\"allow-websocket\":\"Y\"}}" \
    | grep -qF '{"t":"Options","c":null}' || fail "the long address was not acknowledged"
  wait_for 5 nat_type_is 2 || fail "a WebSocket connection did not make the NAT type 2"
  ipc "{\"t\":\"Options\",\"c\":{\"custom-rendezvous-server\":\"$long\"}}" >/dev/null
  if wait_for 5 log_count_above "Testing nat ..." "$tests_before"; then break; fi
  [ "$attempt" -lt 3 ] || fail "no NAT test ran with the long address"
done
wait_for 10 log_count_above "test nat: " "$failures_before" || fail "the NAT test did not end with its error"
ipc --no-wait '{"t":"TestRendezvousServer"}'
sleep 1
kill -0 "$service_pid" 2>/dev/null || fail "the service ended after testing the long address"
ipc '{"t":"Options"}' | grep -qF "\"custom-rendezvous-server\":\"$long\"" || fail "the service no longer answers"
ipc '{"t":"Options","c":{}}' | grep -qF '{"t":"Options","c":null}' || fail "the long address was not cleared"

step "a second copy of the service fails and says so"
failures_before=$(log_count "Failed to start ipc_service: ")
usernames_before=$(log_count "Username: ")
status=0
# At level warn the copy neither looks up nor logs the user name.
QUILLMAR_LOG=warn HOME="$T/home" "$T/bin/service" > "$T/second.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the second copy ended with status $status, not 1"
[ "$(log_count "Failed to start ipc_service: ")" -eq $((failures_before + 1)) ] || fail "the second copy did not log one failure line"
[ "$(log_count "Username: ")" -eq "$usernames_before" ] || fail "the second copy logged its user name at level warn"

step "Close ends the service"
start=$(date +%s%N)
ipc --no-wait '{"t":"Close"}'
status=0
wait "$service_pid" || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
service_pid=""
[ "$status" -eq 255 ] || fail "the service ended with status $status, not 255"
[ "$elapsed_ms" -ge 1700 ] && [ "$elapsed_ms" -le 5000 ] || fail "the service ended $elapsed_ms ms after Close, not about 1.8 s"
close_line=$(grep -nF "Receive close message" "$LOG" | head -1 | cut -d: -f1)
release_line=$(grep -nF "fix_key_down_timeout_at_exit" "$LOG" | head -1 | cut -d: -f1)
relaunch_line=$(grep -nF "Relaunch stand-in: would open -n /Applications/$APP.app" "$LOG" | head -1 | cut -d: -f1)
[ -n "$close_line" ] || fail "no close line"
[ -n "$release_line" ] && [ "$release_line" -gt "$close_line" ] || fail "no release line after the close line"
[ -n "$relaunch_line" ] && [ "$relaunch_line" -gt "$release_line" ] || fail "no relaunch line after the release line"

echo "service e2e: all steps passed"
