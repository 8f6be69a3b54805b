#!/usr/bin/env bash
# Two browser pages online through the relay under delay, jitter and loss:
# for each case of the matrix of scripts/online-faults.sh, the relay and the
# host page on one test host of scripts/netlab (sda), the guest page on the
# other (sdb), each page in its own headless Chromium. Prints one markdown
# row per case, the columns of docs/online.md's table for the runners (and,
# with the data channel, which carried the datagrams).
#
#   page-faults.sh [BUILD] [WEB] [--quick]   BUILD: the native build (default build),
#                                            WEB: the page's folder (default build-web)
#
# Each case brings the test hosts up, starts the relay and a server of the
# page in each namespace (on its own 127.0.0.1), and plays one quick match of
# random keys (tests/web/faults.mjs, PAGE_FAULTS_SECONDS of flying, default
# 20); it checks that both pages end with status 0, that their replays are
# byte for byte the same and that the runner plays the host's through, and
# brings the hosts down again (also when a case fails or the script is
# stopped). --quick plays two of the cases only. PAGE_FAULTS_RTC=1 lets the
# pages open their WebRTC data channel instead of staying on the relay.
#
# Exit status 0 every case played through with no desync, 1 not, 2 usage,
# 77 no root, no network namespaces or no Chromium here (skipped).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
netlab=$here/netlab
chromium=${CHROMIUM:-/usr/bin/chromium}

build=build web=build-web quick=0 positional=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -*) echo "usage: $0 [BUILD] [WEB] [--quick]" >&2; exit 2 ;;
    *)
      positional=$((positional + 1))
      case $positional in
        1) build=$arg ;;
        2) web=$arg ;;
        *) echo "usage: $0 [BUILD] [WEB] [--quick]" >&2; exit 2 ;;
      esac ;;
  esac
done
runner=$build/starduel-headless relay=$build/starduel-relay data=$build/data
[ -x "$runner" ] && [ -x "$relay" ] && [ -d "$data" ] ||
  { echo "page-faults: no runner, relay or data in $build" >&2; exit 2; }
[ -f "$web/index.html" ] || { echo "page-faults: no page in $web (make web)" >&2; exit 2; }
[ -d "$root/tests/web/node_modules/playwright-core" ] ||
  { echo "page-faults: no playwright-core in tests/web (make test-page-faults installs it)" >&2; exit 2; }
build=$(cd "$build" && pwd) web=$(cd "$web" && pwd)
runner=$build/starduel-headless relay=$build/starduel-relay data=$build/data
rtc=${PAGE_FAULTS_RTC:-0}
seconds=${PAGE_FAULTS_SECONDS:-20}
case $rtc in 0 | 1) ;; *) echo "page-faults: PAGE_FAULTS_RTC is 0 or 1" >&2; exit 2 ;; esac
case $seconds in '' | *[!0-9]* | 0) echo "page-faults: PAGE_FAULTS_SECONDS is a whole number of seconds" >&2; exit 2 ;; esac

name=page-faults
# shellcheck source=scripts/fault-lab.sh
. "$here/fault-lab.sh"
fault_lab_check node
[ -x "$chromium" ] || fault_lab_skip "no Chromium at $chromium"

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-page-faults.XXXXXX") || exit 1
pids=()
# Everything a case started: our processes by their ids, then whatever else
# runs in the test hosts (only this script starts anything there), then the
# hosts themselves.
stop_case() {
  local pid ns
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for ns in sda sdb; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
  "$netlab" down
}
cleanup() {
  stop_case
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The browsers the driver starts: Chromium in one test host or the other.
for ns in sda sdb; do
  printf '#!/bin/sh\nexec ip netns exec %s %q "$@"\n' "$ns" "$chromium" >"$work/chromium-$ns"
  chmod +x "$work/chromium-$ns"
done

relay_port=7777 page_port=8070
fault_lab_cases "$quick"

# Waits up to 10 s for a line matching the pattern in the file.
await_line() {
  local file=$1 pattern=$2 i
  for ((i = 0; i < 100; i++)); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The relay in sda and a server of the page in each host; false when one did not start.
start_servers() {
  ip netns exec sda "$relay" --listen 198.18.0.1 --port "$relay_port" >"$work/relay.out" 2>&1 &
  pids+=($!)
  local ns
  for ns in sda sdb; do
    ip netns exec "$ns" node "$root/tests/web/serve.mjs" "$web" "$page_port" >"$work/serve-$ns.out" 2>&1 &
    pids+=($!)
  done
  await_line "$work/relay.out" '^listening on' || {
    echo "page-faults: the relay did not start:" >&2
    cat "$work/relay.out" >&2
    return 1
  }
  for ns in sda sdb; do
    await_line "$work/serve-$ns.out" 'http://127.0.0.1' || {
      echo "page-faults: the page's server in $ns did not start:" >&2
      cat "$work/serve-$ns.out" >&2
      return 1
    }
  done
}

status_of() { cat "$work/$1.status" 2>/dev/null || echo 124; }

# One case: its row on standard output; false when it did not play through.
run_case() {
  local rtt=$1 jitter=$2 loss=$3 seed=$4 up measured
  rm -f "$work"/host.* "$work"/guest.* "$work"/*.out
  up=$("$netlab" up $((rtt / 2)) "$jitter" "$loss" 2>"$work/netlab.err") || {
    echo "page-faults: the test hosts did not come up:" >&2
    cat "$work/netlab.err" >&2
    stop_case
    return 1
  }
  measured=$(fault_lab_ping "$up")
  # Chromium offers host candidates only from the interface of a default
  # route; the test hosts have none. One onto the bridge, where nothing
  # answers beyond the two hosts, gives it 198.18.0.1 and 198.18.0.2.
  if [ "$rtc" -eq 1 ]; then
    ip -n sda route add default dev a0 && ip -n sdb route add default dev b0 || {
      echo "page-faults: no default route in the test hosts" >&2
      stop_case
      return 1
    }
  fi
  if start_servers; then
    timeout 300 node "$root/tests/web/faults.mjs" --relay "198.18.0.1:$relay_port" \
      --host-page "http://127.0.0.1:$page_port/" --guest-page "http://127.0.0.1:$page_port/" \
      --host-browser "$work/chromium-sda" --guest-browser "$work/chromium-sdb" --out "$work" \
      --seed "$seed" --seconds "$seconds" --rtc "$rtc" 2>"$work/driver.err" &
    pids+=($!)
    wait "$!"
  fi
  stop_case
  local same=0 played=0
  [ -s "$work/host.replay" ] && cmp -s "$work/host.replay" "$work/guest.replay" && same=1
  if [ "$same" -eq 1 ]; then
    "$runner" --data "$data" --script "$work/host.replay" >/dev/null 2>"$work/replay.err"
    played=$?
  fi
  # With rtc=0 both must have stayed on the relay; else the row says which carried them.
  local via more=() carried=0
  via="$(cat "$work/host.via" 2>/dev/null || echo -) / $(cat "$work/guest.via" 2>/dev/null || echo -)"
  if [ "$rtc" -eq 1 ]; then
    more=("$via")
  elif [ "$via" != "relay / relay" ]; then
    echo "page-faults: with rtc=0 the datagrams went via $via" >&2
    carried=1
  fi
  python3 "$root/tests/online/fault_row.py" "$rtt" "${measured:--}" "$jitter" "$loss" \
    "$work/host.stats" "$work/guest.stats" "$(status_of host)" "$(status_of guest)" "$same" "${more[@]}"
  local clean=$?
  if [ "$played" -ne 0 ]; then
    echo "page-faults: the runner does not play the host's replay through (status $played):" >&2
    cat "$work/replay.err" >&2
  fi
  if [ "$clean" -ne 0 ] || [ "$played" -ne 0 ] || [ "$carried" -ne 0 ]; then
    echo "page-faults: statuses $(status_of host) / $(status_of guest), replays the same: $same" >&2
    cat "$work/driver.err" >&2
    return 1
  fi
}

header=(--header)
[ "$rtc" -eq 0 ] || header+=(--via)
python3 "$root/tests/online/fault_row.py" "${header[@]}"
fault_lab_run
