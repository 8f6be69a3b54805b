#!/usr/bin/env bash
# Measures the windowed game under a virtual X server: the processor time of
# the whole process during a match with the vertical-retrace option on, and
# the intervals between the frames the game presents.
#
#   scripts/measure-window.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR defaults to build, SECONDS (the measured span) to 10. The game
# runs from a fresh copy of BUILD_DIR/data in an 800x600 Xvfb, so its window
# is 640x480. xdotool turns the retrace option on (Down, Down, Return), starts
# "KILL YOUR FRIEND NOW" (Up, Up, Return), accepts both names (Return,
# Return), and holds keys of both players so that both ships fly and fire.
# The game ends with SIGTERM, which leaves it through its normal shut-down.
# Needs Xvfb, xdotool and awk. Exit status 0 when it measured, 1 otherwise.
set -u
# shellcheck source=SCRIPTDIR/xvfb.sh
source "$(dirname "$0")/xvfb.sh"

readonly kWait=20  # seconds any one step may take
readonly kFrameUs=14268.2  # one refresh of the VGA display, 800 * 449 / 25.175 MHz

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || {
  echo "measure-window: no build folder ${1:-$root/build}" >&2
  exit 1
}
span=${2:-10}
game="$build/starduel"

fail() {
  echo "measure-window: $*" >&2
  exit 1
}

for tool in Xvfb xdotool awk; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$game" ] || fail "no $game: build the windowed game first"
[ -d "$build/data" ] || fail "no data folder $build/data"

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-measure.XXXXXX") || fail "no temporary folder"
xvfb_pid=""
game_pid=""
held=()

release_keys() {
  [ "${#held[@]}" -gt 0 ] || return 0
  timeout 10 xdotool keyup --delay 0 "${held[@]}" 2>/dev/null
  held=()
}
cleanup() {
  release_keys
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
  xvfb_start "$work" "$kWait" || fail "$xvfb_error"
}

keys() { timeout 10 xdotool key --delay 40 "$@" || fail "xdotool could not press $*"; }

hold() {
  held+=("$@")
  timeout 10 xdotool keydown --delay 0 "$@" || fail "xdotool could not hold $*"
}

# The processor time of a process or thread so far, in clock ticks: utime
# plus stime (fields 14 and 15 of its stat file; the name before them is
# in parentheses and may hold spaces).
ticks() {
  local stat
  stat=$(cat "$1" 2>/dev/null) || return 1
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<<"$stat"
}

# The processor time of every thread of the game: "tid ticks name" lines.
thread_ticks() {
  local task
  for task in /proc/"$game_pid"/task/*; do
    echo "${task##*/} $(ticks "$task/stat") $(cat "$task/comm" 2>/dev/null)"
  done
}

now_ns() { date +%s%N; }

start_xvfb
if ! mkdir -p "$work/run" || ! cp -R "$build/data/." "$work/run/"; then
  fail "cannot copy the data folder"
fi
frames="$work/frames.txt"
(cd "$work/run" && STARDUEL_FRAME_TIMES="$frames" exec "$game" >"$work/game.out" 2>"$work/game.err") &
game_pid=$!
main_pid=$game_pid

deadline=$((SECONDS + kWait))
window=""
until [ -n "$window" ]; do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.err")"
  [ "$SECONDS" -ge "$deadline" ] && fail "no window appeared"
  window=$(timeout 10 xdotool search --onlyvisible --name '^Starduel$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || fail "the window took no focus"
geometry=$(timeout 10 xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
sleep 1  # the title menu starts

keys Down Down Return  # "VERTICAL RETRACE ON"
keys Up Up Return      # "KILL YOUR FRIEND NOW"
sleep 0.5
keys Return  # the first name box
sleep 0.3
keys Return  # the second name box
sleep 1
# Both players fly into their corners and fire: the cursor keys with Right
# Ctrl, W A S D with Left Alt.
hold Down Right Control_R Alt_L w a
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.err")"

clock_ticks=$(getconf CLK_TCK)
before=$(ticks "/proc/$game_pid/stat") || fail "cannot read the game's processor time"
thread_ticks >"$work/threads-before"
t_begin=$(now_ns)
sleep "$span"
before_end=$(ticks "/proc/$game_pid/stat") || fail "the game ended during the measurement"
thread_ticks >"$work/threads-after"
t_end=$(now_ns)
release_keys
t_term=$(now_ns)
kill -TERM "$game_pid"
deadline=$((SECONDS + kWait))
while kill -0 "$game_pid" 2>/dev/null; do
  [ "$SECONDS" -ge "$deadline" ] && fail "the game did not end after SIGTERM"
  sleep 0.1
done
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the game exited with $status: $(cat "$work/game.err")"
[ -s "$frames" ] || fail "the game wrote no frame times"

echo "window $geometry on $DISPLAY, retrace option on, ${span} s of a match, both players flying"
awk -v used=$((before_end - before)) -v hz="$clock_ticks" -v ns=$((t_end - t_begin)) 'BEGIN {
  seconds = ns / 1e9
  printf "processor, whole process: %.2f s in %.2f s = %.2f %% of one core\n",
    used / hz, seconds, 100 * used / hz / seconds
}'
# Per thread that ran, the main thread (whose id is the process id) first.
awk -v main="$main_pid" -v hz="$clock_ticks" -v ns=$((t_end - t_begin)) '
  NR == FNR { start[$1] = $2; next }
  {
    share = 100 * ($2 - start[$1]) / hz / (ns / 1e9)
    if ($1 == main) printf "  main thread                   %6.2f %%\n", share
    else if (share > 0) others = others sprintf("  thread %-8s %-12s %6.2f %%\n", $1, $3, share)
    else idle++
  }
  END { printf "%s", others; if (idle) printf "  %d more threads without processor time\n", idle }
  ' "$work/threads-before" "$work/threads-after"

# The frames presented during the measured span: the game's last write came
# just after SIGTERM, which the script sent t_term - t_end after the span.
awk -v from_us=$(((t_term - t_begin) / 1000)) -v to_us=$(((t_term - t_end) / 1000)) \
  -v frame="$kFrameUs" '
  /^#/ { next }
  { at[n] = $1; gap[n] = $2; n++ }
  END {
    last = at[n - 1]
    for (i = 0; i < n; i++) {
      if (at[i] - gap[i] < last - from_us || at[i] > last - to_us) continue
      g[m++] = gap[i]
    }
    if (m == 0) { print "no frames in the measured span"; exit 1 }
    min = max = g[0]
    for (i = 0; i < m; i++) {
      sum += g[i]
      if (g[i] < min) min = g[i]
      if (g[i] > max) max = g[i]
      d = g[i] - frame
      if (d < -1000 || d > 1000) out++
    }
    # The 99.9th percentile of the distance from one refresh, by sorting.
    for (i = 0; i < m; i++) dist[i] = (g[i] > frame) ? g[i] - frame : frame - g[i]
    for (i = 1; i < m; i++) {
      v = dist[i]
      for (j = i - 1; j >= 0 && dist[j] > v; j--) dist[j + 1] = dist[j]
      dist[j + 1] = v
    }
    p = int(0.999 * m + 0.999999)
    if (p < 1) p = 1
    printf "frame intervals: %d, mean %.3f ms, min %.3f ms, max %.3f ms (one refresh %.3f ms)\n",
      m, sum / m / 1000, min / 1000, max / 1000, frame / 1000
    printf "  %d outside +-1 ms; 99.9th percentile of the distance from one refresh %.3f ms\n",
      out + 0, dist[p - 1] / 1000
    if (sum / m < 0.95 * frame || sum / m > 1.05 * frame) {
      print "  the frames do not follow the refresh: is the retrace option on?"
      exit 1
    }
  }' "$frames" || fail "the frame intervals are not those of a match with the retrace option on"
