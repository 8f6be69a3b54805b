#!/usr/bin/env bash
# Online play under delay, jitter and loss: two runners at the display's pace
# on the two test hosts of scripts/netlab, for each case of a matrix of round
# trips and losses. Prints one markdown row per case (docs/online.md, "Under
# delay, jitter and loss", says what the columns are).
#
#   online-faults.sh [BUILD] [--quick]     BUILD: the build folder (default build)
#
# Each case brings the test hosts up, plays scripts from
# tests/online/make_scripts.py (ONLINE_FAULTS_ROUNDS rounds, default 1, each
# about 20 s), checks that both runners end with status 0, that their
# replays are byte for byte the same and that the runner plays the host's
# through, and brings the hosts down again (also when a case fails or the
# script is stopped). --quick plays two of the cases only.
#
# Exit status 0 every case played through with no desync, 1 not, 2 usage,
# 77 no root or no network namespaces here (the test is skipped).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
netlab=$here/netlab

build=build quick=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -*) echo "usage: $0 [BUILD] [--quick]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
runner=$build/starduel-headless data=$build/data
[ -x "$runner" ] && [ -d "$data" ] || { echo "online-faults: no runner or data in $build" >&2; exit 2; }
runner=$(cd "$build" && pwd)/starduel-headless data=$(cd "$data" && pwd)

name=online-faults
# shellcheck source=scripts/fault-lab.sh
. "$here/fault-lab.sh"
fault_lab_check

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-faults.XXXXXX") || exit 1
host_pid=""
cleanup() {
  [ -z "$host_pid" ] || kill "$host_pid" 2>/dev/null
  "$netlab" down
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

rounds=${ONLINE_FAULTS_ROUNDS:-1}
port=7777
# Cases: round trip (ms), jitter each way (ms), loss each way (%).
fault_lab_cases "$quick"

# A runner's status, or 124 when it had to be stopped.
play() {
  local ns=$1 side=$2
  shift 2
  timeout 300 ip netns exec "$ns" "$runner" --data "$data" --script "$work/$side.script" \
    --record "$work/$side.replay" --pace display --online-stats "$work/$side.stats" "$@" \
    >"$work/$side.out" 2>"$work/$side.err"
  echo $? >"$work/$side.status"
}

# One case: its row on standard output; false when it did not play through.
run_case() {
  local rtt=$1 jitter=$2 loss=$3 seed=$4 up measured same
  rm -f "$work"/host.* "$work"/guest.*
  up=$("$netlab" up $((rtt / 2)) "$jitter" "$loss" 2>"$work/netlab.err") || {
    echo "online-faults: the test hosts did not come up:" >&2
    cat "$work/netlab.err" >&2
    "$netlab" down
    return 1
  }
  measured=$(fault_lab_ping "$up")
  python3 "$root/tests/online/make_scripts.py" "$seed" "$rounds" "$work/host.script" "$work/guest.script"
  play sda host --host "$port" --listen 198.18.0.1 &
  host_pid=$!
  sleep 0.3
  play sdb guest --join "198.18.0.1:$port"
  wait "$host_pid"
  host_pid=""
  "$netlab" down
  same=0
  cmp -s "$work/host.replay" "$work/guest.replay" && same=1
  local played=0
  if [ "$same" -eq 1 ]; then
    "$runner" --data "$data" --script "$work/host.replay" >/dev/null 2>"$work/replay.err"
    played=$?
  fi
  python3 "$root/tests/online/fault_row.py" "$rtt" "${measured:--}" "$jitter" "$loss" \
    "$work/host.stats" "$work/guest.stats" "$(cat "$work/host.status")" \
    "$(cat "$work/guest.status")" "$same"
  local clean=$?
  if [ "$played" -ne 0 ]; then
    echo "online-faults: the runner does not play the host's replay through (status $played):" >&2
    cat "$work/replay.err" >&2
  fi
  if [ "$clean" -ne 0 ] || [ "$played" -ne 0 ]; then
    for side in host guest; do
      echo "online-faults: $side: status $(cat "$work/$side.status")" >&2
      tail -n 5 "$work/$side.err" >&2
    done
    return 1
  fi
}

python3 "$root/tests/online/fault_row.py" --header
fault_lab_run
