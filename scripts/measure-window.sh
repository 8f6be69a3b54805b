#!/usr/bin/env bash
# Measures the windowed game under a virtual X server: on each screen a
# player spends time on (the title menu, a name entry box, a match with both
# pilots flying and firing) the processor time of the whole process and the
# intervals between the frames the game presents.
#
#   scripts/measure-window.sh [--case default|retrace|both] [BUILD_DIR] [SECONDS]
#                             [-- GAME_OPTION...]
#
# The cases: "default" changes no setting (the game's vertical-retrace
# option off); "retrace" first turns the retrace option on at the title
# menu (Down, Down, Return); "both", the default, measures the one and then
# the other. The GAME_OPTIONs go to the game's command line, e.g.
# "-- --speed unlimited"; without them the window runs at its default pace,
# --speed display. BUILD_DIR defaults to build, SECONDS (the measured span of
# each screen) to 10.
#
# Each screen is measured in a run of its own from a fresh copy of
# BUILD_DIR/data in an 800x600 Xvfb, so the window is 640x480, and the run is
# ended with SIGTERM, which leaves the game through its normal shut-down,
# right after the span: the game's frame-time ring keeps the most recent
# frames, so it holds the span even at tens of thousands of frames a second
# (beyond 262,144 frames, the span's end). xdotool drives it: the name entry
# box is the first of "KILL YOUR FRIEND NOW"; for the match both names are
# accepted (Return, Return) and keys of both players held so that both ships
# fly and fire.
#
# The frames must keep the pace the options ask for: with --speed display the
# mean interval lies within 5 % of one refresh, with --speed N it is not
# shorter than 1/N s less 5 %; --speed unlimited is only reported. Needs
# Xvfb, xdotool and awk. Exit status 0 when it measured and the frames kept
# the pace, 1 otherwise, 2 for a bad command line.
set -u
# shellcheck source=SCRIPTDIR/../tests/window/game.sh
source "$(dirname "$0")/../tests/window/game.sh"

readonly kFrameUs=14268.2  # one refresh of the VGA display, 800 * 449 / 25.175 MHz

usage() {
  echo "usage: $0 [--case default|retrace|both] [BUILD_DIR] [SECONDS] [-- GAME_OPTION...]" >&2
  exit 2
}

cases=both
positional=()
game_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --case)
      [ $# -ge 2 ] || usage
      cases=$2
      shift 2
      ;;
    --case=*)
      cases=${1#--case=}
      shift
      ;;
    --)
      shift
      game_options=("$@")
      break
      ;;
    -*) usage ;;
    *)
      positional+=("$1")
      shift
      ;;
  esac
done
[ "${#positional[@]}" -le 2 ] || usage
case $cases in
  default | retrace) ;;
  both) cases="default retrace" ;;
  *) usage ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${positional[0]:-$root/build}" 2>/dev/null && pwd) || {
  echo "measure-window: no build folder ${positional[0]:-$root/build}" >&2
  exit 1
}
span=${positional[1]:-10}
[[ "$span" =~ ^[1-9][0-9]*$ ]] || usage
# The program measured, within BUILD_DIR: the game, or with
# STARDUEL_MEASURE_PROGRAM=tests/starduel-pad-test the test window
# (scripts/measure-pads.sh).
STARDUEL="$build/${STARDUEL_MEASURE_PROGRAM:-starduel}"
DATA=$build/data

# The pace the options ask for: the last --speed wins.
speed=display
for ((i = 0; i < ${#game_options[@]}; i++)); do
  case ${game_options[i]} in
    --speed) speed=${game_options[i + 1]:-} ;;
    --speed=*) speed=${game_options[i]#--speed=} ;;
  esac
done
options_text="--speed display (the default)"
[ "${#game_options[@]}" -eq 0 ] || options_text="${game_options[*]}"

# Failures go to standard error, apart from the table on standard output.
fail() {
  echo "measure-window: $*" >&2
  exit 1
}

for tool in Xvfb xdotool awk; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$STARDUEL" ] || fail "no $STARDUEL: build the windowed game first"
[ -d "$DATA" ] || fail "no data folder $DATA"
start_work starduel-measure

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

# start_measured: a fresh copy of the data, the game in it with the options
# and its frame times in frames, its window found (in window, its size in
# geometry) and given the focus.
start_measured() {
  new_run run
  rm -f "$frames"
  start_game "$run_dir" "${game_options[@]}"
  wait_window
  geometry=$(timeout "$kTool" xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  sleep 1  # the title menu starts
}

# go_to CASE PHASE: from the title menu to the screen, which then runs for
# a second before the span begins.
go_to() {
  local case=$1 phase=$2
  [ "$case" = retrace ] && keys Down Down Return # "VERTICAL RETRACE ON"
  sleep 0.3
  [ "$phase" = title ] && { sleep 0.7; return; }
  if [ "$case" = retrace ]; then keys Up Up Return; else keys Return; fi  # "KILL YOUR FRIEND NOW"
  sleep 0.5
  [ "$phase" = names ] && { sleep 0.5; return; }
  keys Return  # the first name box
  sleep 0.3
  keys Return  # the second name box
  sleep 1
  # Both players fly into their corners and fire: the cursor keys with Right
  # Ctrl, W A S D with Left Alt.
  hold Down Right Control_R Alt_L w a
  sleep 1
}

# measure CASE PHASE WHAT: one run, measured on the screen for the span.
measure() {
  local case=$1 phase=$2 what=$3
  start_measured
  go_to "$case" "$phase"
  alive "$what"
  local clock_ticks before before_end t_begin t_end t_term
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
  local main_pid=$game_pid
  kill -TERM "$game_pid"
  wait_game "$kWait" "end after SIGTERM"
  [ "$game_status" -eq 0 ] || fail "the game exited with $game_status: $(cat "$run_dir.err")"
  [ -s "$frames" ] || fail "the game wrote no frame times"

  local retrace=off
  [ "$case" = retrace ] && retrace=on
  echo "window $geometry on $DISPLAY, retrace option $retrace, $options_text, ${span} s of $what"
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

  # The frames presented during the span: the game's last write came just
  # before SIGTERM (within a frame), which the script sent t_term - t_end
  # after the span. Their intervals go to a file of their own, the distance
  # of each from one refresh to another, for the percentile.
  awk -v from_us=$(((t_term - t_begin) / 1000)) -v to_us=$(((t_term - t_end) / 1000)) \
    -v gaps="$work/gaps" -v frame="$kFrameUs" '
    BEGIN { n = 0 }
    NR == 1 { dropped = $6 + 0; next }
    { at[n] = $1; gap[n] = $2; n++ }
    END {
      last = at[n - 1]
      begin = last - from_us
      end = last - to_us
      first = at[0] - gap[0]
      printf "" >gaps
      for (i = 0; i < n; i++) {
        if (at[i] - gap[i] < begin || at[i] > end) continue
        print gap[i] >gaps
        d = gap[i] - frame
        print (d < 0 ? -d : d) >(gaps ".distance")
      }
      if (dropped > 0 && first > begin)
        printf "  the ring kept the last %d frames: %.2f s of the %.2f s\n", n + 1,
          (end - first) / 1e6, (end - begin) / 1e6
    }' "$frames"
  local p
  p=$(wc -l <"$work/gaps")
  [ "$p" -gt 0 ] || {
    echo "no frames in the measured span"
    return 1
  }
  p=$(awk -v m="$p" 'BEGIN { p = int(0.999 * m + 0.999999); print (p < 1) ? 1 : p }')
  local distance
  distance=$(sort -g "$work/gaps.distance" | sed -n "${p}p")
  rm -f "$work/gaps.distance"
  awk -v frame="$kFrameUs" -v speed="$speed" -v distance="$distance" '
    {
      g = $1
      if (m == 0 || g < min) min = g
      if (m == 0 || g > max) max = g
      sum += g
      m++
      d = g - frame
      if (d < -1000 || d > 1000) out++
    }
    END {
      mean = sum / m
      printf "frame intervals: %d, mean %.3f ms, min %.3f ms, max %.3f ms (one refresh %.3f ms)\n",
        m, mean / 1000, min / 1000, max / 1000, frame / 1000
      printf "  %d outside +-1 ms; 99.9th percentile of the distance from one refresh %.3f ms\n",
        out + 0, distance / 1000
      printf "  %.2f frames a second\n", 1e6 / mean
      if (speed == "display" && (mean < 0.95 * frame || mean > 1.05 * frame)) {
        print "  the frames do not follow the refresh of the display"
        exit 1
      }
      if (speed ~ /^[0-9]+$/ && mean < 0.95 * 1e6 / speed) {
        printf "  more than the %d frames a second asked for\n", speed
        exit 1
      }
    }' "$work/gaps"
}

start_x
frames="$work/frames.txt"
frame_times=$frames
failed=0
for case in $cases; do
  for phase in title names match; do
    case $phase in
      title) what="the title menu" ;;
      names) what="the first name entry box" ;;
      match) what="a match, both players flying and firing" ;;
    esac
    measure "$case" "$phase" "$what" || failed=1
    echo
  done
done
[ "$failed" -eq 0 ] || fail "the frames did not keep the pace of $options_text"
