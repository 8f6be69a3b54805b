#!/usr/bin/env bash
# The online soak: pairs of runner processes play online on 127.0.0.1 as
# fast as they can, each pair a run of random rounds (menus, names, a match
# of random flying, Esc) until the host's EXIT, or, in every fourth pair,
# until the host's or the guest's player leaves in the last match. Every pair must end with 0
# on both sides, its two replays byte-identical, and the host's replay must
# play in the runner; no run may end in a difference of the two sides. The
# runs together play at least 200 matches.
#
#   run_soak_test.sh HEADLESS DATA [PAIRS] [ROUNDS]
set -u
headless=$1 data=$2 pairs=${3:-10} rounds=${4:-24}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../window/common.sh
. "$here/../window/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ports apart from other runs of this test on the machine.
base=$((20000 + ($$ % 2000) * 16))

play_pair() {
  local i=$1
  local dir=$work/pair$i port=$((base + i))
  mkdir -p "$dir"
  local leaver=()
  case $((i % 4)) in
    2) leaver=(host) ;;
    3) leaver=(guest) ;;
  esac
  python3 "$here/make_scripts.py" "$((1000 + i))" "$rounds" "$dir/host.script" \
    "$dir/guest.script" "${leaver[@]}"
  timeout 300 "$headless" --data "$data" --host "$port" --script "$dir/host.script" \
    --record "$dir/host.replay" --pace unlimited --online-stats "$dir/host.stats" \
    >"$dir/host.out" 2>"$dir/host.err" &
  local host=$!
  sleep 0.2
  timeout 300 "$headless" --data "$data" --join "127.0.0.1:$port" --script "$dir/guest.script" \
    --record "$dir/guest.replay" --pace unlimited --online-stats "$dir/guest.stats" \
    >"$dir/guest.out" 2>"$dir/guest.err"
  echo $? >"$dir/guest.status"
  wait "$host"
  echo $? >"$dir/host.status"
}

SECONDS=0
for ((i = 0; i < pairs; i++)); do play_pair "$i" & done
wait
elapsed=$SECONDS

matches=0 desyncs=0 failures=0
for ((i = 0; i < pairs; i++)); do
  dir=$work/pair$i
  for side in host guest; do
    status=$(cat "$dir/$side.status")
    [ "$status" = 7 ] && desyncs=$((desyncs + 1))
    if [ "$status" != 0 ]; then
      echo "pair $i: the $side ended with $status: $(cat "$dir/$side.err")"
      failures=$((failures + 1))
    fi
  done
  if ! cmp -s "$dir/host.replay" "$dir/guest.replay"; then
    echo "pair $i: the two replays differ"
    failures=$((failures + 1))
  fi
  if ! "$headless" --data "$data" --script "$dir/host.replay" >/dev/null 2>"$dir/play.err"; then
    echo "pair $i: the runner does not play the replay: $(cat "$dir/play.err")"
    failures=$((failures + 1))
  fi
  n=$(grep -c '^# match ' "$dir/host.replay")
  matches=$((matches + n))
  echo "pair $i: $n matches; host $(cat "$dir/host.stats"); guest $(cat "$dir/guest.stats")"
done
echo "$pairs pairs, $matches matches, $desyncs desyncs, played in $elapsed s"

# Two sides that differ (the guest's PC has less memory, which its state
# shows from the first frame) both stop with status 7, naming the frame, and
# keep their replays up to it.
dir=$work/differ
mkdir -p "$dir"
python3 "$here/make_scripts.py" 99 1 "$dir/host.script" "$dir/guest.script"
timeout 60 "$headless" --data "$data" --host "$base" --script "$dir/host.script" \
  --record "$dir/host.replay" --pace unlimited 2>"$dir/host.err" &
host=$!
sleep 0.2
timeout 60 "$headless" --data "$data" --memory 500000 --join "127.0.0.1:$base" \
  --script "$dir/guest.script" --record "$dir/guest.replay" --pace unlimited 2>"$dir/guest.err"
guest_status=$?
wait "$host"
host_status=$?
for side in host guest; do
  grep -q "the two sides differ at frame 1: the online run ends" "$dir/$side.err" ||
    fail "the $side did not name the frame that differs: $(cat "$dir/$side.err")"
  tail -n 1 "$dir/$side.replay" | grep -q '^# end ' || fail "the $side's replay has no end line"
done
if [ "$host_status" != 7 ] || [ "$guest_status" != 7 ]; then
  fail "sides that differ ended with $host_status and $guest_status, not 7"
fi
[ "$desyncs" = 0 ] || fail "$desyncs runs ended in a difference of the two sides"
[ "$failures" = 0 ] || fail "$failures failures"
[ "$matches" -ge 200 ] || fail "only $matches matches were played"
echo PASS
