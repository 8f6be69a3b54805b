#!/bin/bash
# Runs the installed windowed game.
#
#   run_installed_test.sh STARDUEL HEADLESS DATA_DIR
#
# The installed game (its data files in DATA_DIR) started from a folder of no
# concern to it under a virtual X server, with the user's folder in
# XDG_DATA_HOME: the title menu as the headless runner shows it from
# DATA_DIR, F12's screenshot, SHIPS.LOG and the run's replay in the user's
# folder, nothing written into the folder it was started from nor into
# DATA_DIR. The run must end with exit 0 and a complete SHIPS.LOG.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "$0")/screens.sh"

test_installed() {
  start_xvfb
  headless_frame title 1 ""
  ref_title=$reference
  local user=$work/user elsewhere=$work/elsewhere before after shot_name made
  mkdir -p "$user" "$elsewhere"
  before=$(ls -lR --time-style=+%s.%N "$DATA")
  with_data=""
  game_data_home=$user
  start_game "$elsewhere"
  wait_window
  wait_for installed-title "the installed game's title menu" shows "$ref_title"
  press_f12 "$user/starduel"
  shot_name=$(basename "$shot")
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$elsewhere" "the installed game, SIGTERM at the title menu" 1 "$user/starduel"
  made=$(ls -A "$user/starduel" | LC_ALL=C sort | paste -s -d ' ')
  [ "$made" = "$(printf '%s\n' SHIPS.LOG replays "$shot_name" | LC_ALL=C sort | paste -s -d ' ')" ] ||
    fail "the user's folder holds '$made'"
  ls "$user/starduel/replays/"*.replay >/dev/null 2>&1 || fail "the run left no replay"
  [ -z "$(ls -A "$elsewhere")" ] ||
    fail "the game wrote into the folder it was started from: $(ls -A "$elsewhere")"
  after=$(ls -lR --time-style=+%s.%N "$DATA")
  [ "$before" = "$after" ] || fail "the installed data folder changed"
  echo "ok: the installed game: title menu from $DATA, SHIPS.LOG and $shot_name in $user/starduel"
}

[ $# -eq 3 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR"
STARDUEL=$1 HEADLESS=$2 DATA=$3
[ -d "$DATA" ] || fail "no data folder $DATA"
start_work starduel-window
test_installed
echo "passed"
