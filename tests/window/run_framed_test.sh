#!/bin/bash
# The window's run is the runner's run: a short game played in the real
# window under a virtual X server with xdotool (the title menu, both names,
# a quick match with both pilots' keys held, Esc, EXIT), recorded as a
# replay with --record and with --state-record, then played by the headless
# runner from the window's replay: it plays clean (every frame's checks the
# same, status 0), its state lines are the window's line for line, and it
# has the match's line; then played back in the window (starduel --replay),
# checked through to its last frame, which has the runner's picture.
#
#   run_framed_test.sh STARDUEL HEADLESS DATA_DIR
#
# Twice: at --speed display (a refresh less one unit per frame, the
# replay's clock), and at --speed unlimited, whose replay gives each
# frame's step as clock events. Then the replays folder: a run without
# --record keeps the newest 100 replays of the folder (its own among them)
# and nothing else is touched; a run into a fresh folder makes it 0700 and
# its replay 0600; one that cannot be made leaves the game running, with one
# line on standard error; --record onto a file that exists is refused with
# status 2 and leaves the file as it was.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/playback.sh
source "$(dirname "$0")/playback.sh"

readonly kGame=60 # seconds the game may take to end after EXIT

# play_and_compare NAME SPEED: plays the game at the speed, plays its
# replay in the runner and compares the state lines.
play_and_compare() {
  local name=$1 speed=$2
  new_run "$name"
  local dir=$run_dir state=$work/$name.window-state replay=$work/$name.replay
  start_game "$dir" --speed "$speed" --state-record "$state" --record "$replay"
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
  grep -q '^[0-9]* down ' "$replay" || fail "$name: no key in the window's replay"
  grep -q '^# match [0-9]* "ACE" "BOB" left$' "$replay" ||
    fail "$name: no match line for the match left with Esc: $(grep '^# match' "$replay")"
  [ "$(stat -c %a "$replay")" = 600 ] || fail "$name: the replay's mode is $(stat -c %a "$replay")"

  new_run "$name-runner"
  timeout "$kGame" "$HEADLESS" --data "$run_dir" --script "$replay" \
    --state "$work/$name.runner-state" --hashes "$work/$name.runner-hashes" \
    >"$work/$name.runner.out" 2>&1 ||
    fail "$name: the runner's replay ended with status $?: $(cat "$work/$name.runner.out")"
  local frames
  frames=$(wc -l <"$state")
  [ "$frames" -gt 100 ] || fail "$name: the window recorded only $frames frames"
  if ! cmp -s "$state" "$work/$name.runner-state"; then
    diff "$state" "$work/$name.runner-state" | head -n 6 | cut -c1-200 >&2
    fail "$name: the runner's state lines differ from the window's"
  fi
  echo "ok: --speed $speed: the window's replay of $frames frames plays clean in the runner"
  # And in the window again: checked through, its last picture the runner's.
  local last
  last=$(tail -n 1 "$work/$name.runner-hashes")
  plays_through "$replay" "${last%% *}" "${last#* }" "$name: the window's replay played back"
  echo "ok: --speed $speed: the window plays its own replay through, its last picture the runner's"
}

# A run into the replays folder of a fresh XDG_DATA_HOME that holds 100
# older replays and a file of another name: the oldest goes, the run's own
# comes, the other file stays.
keeps_the_newest() {
  local home=$work/keep-home folder=$work/keep-home/starduel/replays i
  mkdir -p "$folder"
  for i in $(seq 1 100); do
    printf 'old %s\n' "$i" >"$folder/$(date -d "2020-01-01 + $i minutes" +%Y-%m-%d_%H-%M-%S).replay"
  done
  echo "mine" >"$folder/notes.txt"
  new_run keep
  game_data_home=$home
  start_game "$run_dir"
  game_data_home=""
  wait_window
  wait_for keep-title "the title menu" title_shown
  keys Down Down Down Down Down Return
  wait_game "$kGame" "reach EXIT"
  expect_clean_end "$run_dir" "a run into the replays folder" 1
  local kept
  kept=$(find "$folder" -name '*.replay' | wc -l)
  [ "$kept" -eq 100 ] || fail "the replays folder holds $kept replays, not 100"
  [ ! -e "$folder/2020-01-01_00-01-00.replay" ] || fail "the oldest replay was kept"
  [ -e "$folder/2020-01-01_00-02-00.replay" ] || fail "the second oldest replay was removed"
  [ "$(cat "$folder/notes.txt")" = mine ] || fail "the other file of the folder was touched"
  local own
  own=$(find "$folder" -name '20[0-9][0-9]-*.replay' -newer "$folder/notes.txt" | head -n 1)
  [ -n "$own" ] || fail "no replay of the run in the folder"
  grep -q '^# end [0-9]*$' "$own" || fail "the run's replay $own has no end line"
  echo "ok: the replays folder keeps the newest 100 and the other file"
}

# A run into a fresh XDG_DATA_HOME, ended by SIGTERM at the title menu:
# the folders it makes are 0700, the replay 0600, with the request to end
# as its quit event, and it plays clean.
makes_the_folder() {
  local home=$work/fresh-home
  new_run fresh
  game_data_home=$home
  start_game "$run_dir"
  game_data_home=""
  wait_window
  wait_for fresh-title "the title menu" title_shown
  kill -s TERM "$game_pid"
  wait_game "$kGame" "end on SIGTERM"
  expect_clean_end "$run_dir" "a run into a fresh replays folder, SIGTERM at the title menu" 1
  local modes replay
  modes=$(stat -c %a "$home/starduel" "$home/starduel/replays" | paste -s -d ' ')
  [ "$modes" = "700 700" ] || fail "the folders made for the replays have modes $modes"
  replay=$(find "$home/starduel/replays" -name '*.replay')
  [ -n "$replay" ] || fail "no replay in the fresh folder"
  [ "$(echo "$replay" | wc -l)" -eq 1 ] || fail "not one replay: $replay"
  [ "$(stat -c %a "$replay")" = 600 ] || fail "the replay's mode is $(stat -c %a "$replay")"
  grep -q '^[0-9]* quit$' "$replay" || fail "no quit event in the replay of a run ended by SIGTERM"
  timeout "$kGame" "$HEADLESS" --data "$DATA" --script "$replay" >"$work/fresh.runner.out" 2>&1 ||
    fail "the replay of a run ended by SIGTERM: status $?: $(cat "$work/fresh.runner.out")"
  echo "ok: a fresh replays folder 0700, its replay 0600, ended by SIGTERM, plays clean"
}

# A replays folder that cannot be made (a file holds its place): the game
# runs to its end all the same, with one line on standard error saying so.
runs_without_a_folder() {
  echo "a file" >"$work/not-a-folder"
  new_run unmade
  game_data_home=$work/not-a-folder
  start_game "$run_dir"
  game_data_home=""
  wait_window
  wait_for unmade-title "the title menu" title_shown
  keys Down Down Down Down Down Return
  wait_game "$kGame" "reach EXIT"
  expect_clean_end "$run_dir" "a run whose replays folder cannot be made" 1
  local said
  said=$(cat "$run_dir.err")
  local expected="starduel: nothing is recorded: cannot make the folder $work/not-a-folder/starduel/replays: "
  [[ "$said" == "$expected"* ]] || fail "standard error of a run without a replays folder: '$said'"
  [ "$(wc -l <"$run_dir.err")" -eq 1 ] || fail "more than one line on standard error: '$said'"
  echo "ok: a replays folder that cannot be made: the game runs, one line says why"
}

# --record onto a file that exists: status 2 at once, the file as it was.
refuses_an_existing_file() {
  local file=$work/taken.replay status
  echo "taken" >"$file"
  XDG_DATA_HOME=$work/xdg "$STARDUEL" --data "$DATA" --record "$file" >"$work/taken.out" 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "--record onto an existing file: status $status, not 2"
  [ "$(cat "$file")" = taken ] || fail "--record wrote over an existing file"
  echo "ok: --record refuses an existing file with status 2"
}

[ $# -eq 3 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR"
STARDUEL=$1 HEADLESS=$2 DATA=$3
SHOTS=""
[ -d "$DATA" ] || fail "no data folder $DATA"
start_work starduel-framed
start_xvfb
headless_frame title 1 ""
ref_title=$reference
refuses_an_existing_file
play_and_compare display display
grep -v '^0 clock 14367999$' "$work/display.replay" | grep -q '^[0-9]* clock ' &&
  fail "display: a clock step other than one refresh less a unit in the replay"
play_and_compare unlimited unlimited
[ "$(grep -c '^[0-9]* clock ' "$work/unlimited.replay")" -gt 1 ] ||
  fail "unlimited: no clock step of its own in the replay"
keeps_the_newest
makes_the_folder
runs_without_a_folder
echo "passed"
