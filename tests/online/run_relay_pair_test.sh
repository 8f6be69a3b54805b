#!/usr/bin/env bash
# Two runners play one round online through the real relay on 127.0.0.1, at
# the display's pace: the host makes a room, the guest joins it by its code;
# both end with 0, their replays are byte-identical, and the runner plays
# the host's; the relay logs the room opened and closed.
#
#   run_relay_pair_test.sh HEADLESS RELAY DATA
set -u
headless=$1 relay=$2 data=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../window/common.sh
. "$here/../window/common.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

"$relay" --port 0 >"$work/relay.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  grep -q '^listening on ' "$work/relay.log" && break
  sleep 0.1
done
address=$(sed -n 's|^listening on ws://\(.*\)/relay$|\1|p' "$work/relay.log")
[ -n "$address" ] || fail "the relay did not start: $(cat "$work/relay.log")"

python3 "$here/make_scripts.py" 11 1 "$work/host.script" "$work/guest.script"
timeout 120 "$headless" --data "$data" --make-room --relay "$address" --script "$work/host.script" \
  --record "$work/host.replay" >"$work/host.out" 2>"$work/host.err" &
host=$!
pids+=("$host")
for _ in $(seq 100); do
  grep -q 'room ' "$work/host.out" && break
  sleep 0.1
done
code=$(sed -n 's/^starduel-headless: room \([A-Z0-9]*\)$/\1/p' "$work/host.out")
[ -n "$code" ] || fail "the host made no room: $(cat "$work/host.out" "$work/host.err")"
timeout 120 "$headless" --data "$data" --join-room "$code" --relay "$address" \
  --script "$work/guest.script" --record "$work/guest.replay" >"$work/guest.out" 2>"$work/guest.err"
guest_status=$?
wait "$host"
host_status=$?
[ "$host_status" = 0 ] || fail "the host ended with $host_status: $(cat "$work/host.err")"
[ "$guest_status" = 0 ] || fail "the guest ended with $guest_status: $(cat "$work/guest.err")"
cmp -s "$work/host.replay" "$work/guest.replay" || fail "the two replays differ"
"$headless" --data "$data" --script "$work/host.replay" >/dev/null 2>"$work/play.err" ||
  fail "the runner does not play the replay: $(cat "$work/play.err")"
sleep 0.3
grep -q "^room $code opened$" "$work/relay.log" || fail "no line of the room opened"
grep -q "^room $code closed: " "$work/relay.log" || fail "no line of the room closed"
echo "room $code: $(grep -c '^# match ' "$work/host.replay") match, replays identical"
sed -n "/^room $code closed/p" "$work/relay.log"
echo PASS
