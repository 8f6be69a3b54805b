#!/bin/bash
# The window's run is the runner's run: a short game played in the real
# window under a virtual X server with xdotool (the title menu, both names,
# a quick match with both pilots' keys held, Esc, EXIT), recorded with
# --state-record and --events-record, then played again by the headless
# runner from the window's own record of the keys that went in; the state
# lines of every frame must be the same.
#
#   run_framed_test.sh STARDUEL HEADLESS DATA_DIR
#
# Twice: at --speed display (a refresh less one unit per frame, the record's
# first clock event), and at
# --speed unlimited, whose record gives each frame's step as clock events.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "$0")/screens.sh"

readonly kGame=60 # seconds the game may take to end after EXIT

# play_and_compare NAME SPEED: plays the game at the speed, replays its
# record in the runner and compares the state lines.
play_and_compare() {
  local name=$1 speed=$2
  new_run "$name"
  local dir=$run_dir state=$work/$name.window-state events=$work/$name.events
  start_game "$dir" --speed "$speed" --state-record "$state" --events-record "$events"
  wait_window
  wait_for "$name-title" "the title menu" title_shown
  keys Return
  enter_name 6 ace
  enter_name 5 bob
  wait_for "$name-start" "the quick match" match_started
  hold Down Right Control_R Alt_L w a
  sleep 1
  release_keys
  press_esc
  wait_for "$name-title-2" "the title menu after the match" title_shown
  keys Down Down Down Down Down Return
  wait_game "$kGame" "reach EXIT"
  expect_clean_end "$dir" "a quick match at --speed $speed, to EXIT" 2
  grep -q ' down ' "$events" || fail "$name: no key in the window's record"

  new_run "$name-runner"
  timeout "$kGame" "$HEADLESS" --data "$run_dir" --script "$events" --frame-units 14368000 \
    --state "$work/$name.runner-state" >"$work/$name.runner.out" 2>&1 ||
    fail "$name: the runner's replay ended with status $?: $(cat "$work/$name.runner.out")"
  local frames
  frames=$(wc -l <"$state")
  [ "$frames" -gt 100 ] || fail "$name: the window recorded only $frames frames"
  if ! cmp -s "$state" "$work/$name.runner-state"; then
    diff "$state" "$work/$name.runner-state" | head -n 6 | cut -c1-200 >&2
    fail "$name: the runner's state lines differ from the window's"
  fi
  echo "ok: --speed $speed: the runner replays the window's $frames frames line for line"
}

[ $# -eq 3 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR"
STARDUEL=$1 HEADLESS=$2 DATA=$3
SHOTS=""
[ -d "$DATA" ] || fail "no data folder $DATA"
start_work starduel-framed
start_xvfb
headless_frame title 1 ""
ref_title=$reference
play_and_compare display display
grep -qv ' clock 14367999$' <(grep ' clock ' "$work/display.events") &&
  fail "display: a clock step other than one refresh less a unit in the record"
play_and_compare unlimited unlimited
grep -q ' clock ' "$work/unlimited.events" || fail "unlimited: no clock step in the record"
echo "passed"
