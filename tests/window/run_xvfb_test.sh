#!/bin/bash
# Runs the real windowed game under a virtual X server.
#
#   run_xvfb_test.sh STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]
#
# Each run from a fresh copy of the data folder, played with xdotool key
# events as a player types them:
# - at the title menu: a screenshot, F12 (the file and the title that names
#   it), then the window closed the way a window manager does (CLOSE_WINDOW);
#   two more runs ended with SIGTERM and SIGINT;
# - a whole game: a quick match with typed names in which both players fly
#   and fire at once, Esc; a custom match through the weapon selection, Esc;
#   EXIT;
# - a match ended with SIGTERM;
# - the pace: the title menu at 70 frames a second by default, 35 with
#   --speed 35, more than 1000 with --speed unlimited (the frame times the
#   game records);
# - the Pause key: not seen by the game in a name box; in a match the dimmed
#   picture with its mark, the round clock stopped, no frames; SIGTERM while
#   paused.
#
# Every run must end with exit 0 and a complete SHIPS.LOG. Screenshots of the
# window are compared with the headless runner's frames of the same screens;
# those of the title menu, the weapon selection and the match are saved into
# SHOTS_DIR when it is given.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "$0")/screens.sh"

readonly kFlight=3 # seconds both players fly and fire
readonly kPace=3   # seconds the frame rate is counted over
readonly kPause=5  # seconds a match stays paused

# The screen shows the game's picture: not all black.
check_screenshot() {
  local shot="$work/root.png"
  timeout "$kTool" import -window root "$shot" || fail "import could not take a screenshot"
  local lit
  lit=$(convert "$shot" -colorspace Gray -format '%[fx:maxima>0]' info:)
  [ "$lit" = 1 ] || fail "the screenshot is all black"
  echo "ok: screenshot of the running game"
}

# F12 writes the picture into the current folder at 320 by 200, and the
# title names the file for about two seconds.
check_f12() {
  local elapsed name
  press_f12 "$1"
  name=$(basename "$shot")
  rm -f "$shot"  # keep the folder as the game found it
  wait_title "Starduel" "the title after F12"
  elapsed=$(($(now_ms) - pressed))
  # The notice stays 2 s from a moment after the key.
  [ "$elapsed" -ge 1900 ] || fail "F12: the title was 'Starduel' again after only $elapsed ms"
  echo "ok: F12 screenshot $name, named in the title for $elapsed ms"
}

# At the title menu: the window closed, SIGTERM, SIGINT.
test_title_endings() {
  new_run close
  local dir=$run_dir
  start_game "$dir"
  wait_window
  wait_for close-title "the title menu" shows "$ref_title"
  check_screenshot
  check_f12 "$dir"
  "$CLOSE_WINDOW" "$window" || fail "could not ask the window to close"
  wait_game
  expect_clean_end "$dir" "window closed at the title menu" 1
  local signal
  for signal in TERM INT; do
    new_run "sig$signal"
    dir=$run_dir
    start_game "$dir"
    wait_window
    wait_for "sig$signal-title" "the title menu" shows "$ref_title"
    kill -s "$signal" "$game_pid"
    wait_game
    expect_clean_end "$dir" "SIG$signal at the title menu" 1
  done
}

# A whole game as two players play it.
test_play() {
  new_run play
  local dir=$run_dir
  start_game "$dir"
  wait_window
  wait_for play-title "the title menu" shows "$ref_title"
  check_shape play-title "the title menu"

  # "KILL YOUR FRIEND NOW" with typed names. The first player's keys go
  # down first and the ships part vertically, so that no shot can strike:
  # the status lines stay those of the headless frame.
  keys Return
  enter_name 6 ace
  enter_name 5 bob
  wait_for play-start "the quick match" match_started
  hold Down Right Control_R Alt_L w a
  sleep "$kFlight"
  wait_for play-match "both players flying and firing" match_flown
  release_keys
  check_shape play-match "the quick match"
  local differ
  differ=$(mismatch "$work/play-title.s.png" "$work/play-match.s.png")
  [ "$differ" -gt "$kTolerance" ] || fail "the match looks like the title menu ($differ pixels)"
  echo "ok: both players flew and fired; the match differs from the title in $differ pixels"
  press_esc

  # "CUSTOM WEAPON COMBAT" with the names offered, which are the first ones
  # again; Esc keeps both weapons.
  wait_for play-title-2 "the title menu after the quick match" title_shown
  keys Down Return Return Return
  wait_for play-selection "the weapon selection" selection_shown
  check_shape play-selection "the weapon selection"
  keys Escape Escape
  wait_for play-custom "the custom match" match_started
  press_esc

  wait_for play-title-3 "the title menu after the custom match" title_shown
  keys Down Down Down Down Return
  wait_game
  expect_clean_end "$dir" "played through to EXIT" 3
  keep_shot play-title window-title.png
  keep_shot play-selection window-selection.png
  keep_shot play-match window-match.png
}

# SIGTERM while both players hold their keys in a match.
test_signal_in_match() {
  new_run sigterm-match
  local dir=$run_dir
  start_game "$dir"
  wait_window
  wait_for match-title "the title menu" shows "$ref_title"
  keys Return Return Return
  wait_for match-start "the quick match" match_started
  hold Down Right Control_R Alt_L w a
  sleep 0.5
  alive "the match"
  kill -s TERM "$game_pid"
  wait_game
  release_keys
  expect_clean_end "$dir" "SIGTERM during a match" 1
}

# ---- the pace ------------------------------------------------------------------

# frame_rate FILE FROM_MS TO_MS: the frames a second in the frame-time file
# from FROM_MS to TO_MS before the game was ended; its last frame is taken
# as that moment (it came at most a frame before). When the ring has lost
# the span's first frames, the rest of the span counts.
frame_rate() {
  awk -v from_us=$(($2 * 1000)) -v to_us=$(($3 * 1000)) '
    NR == 1 { next }
    { at[n++] = $1 }
    END {
      if (n == 0) { print 0; exit }
      begin = at[n - 1] - from_us
      end = at[n - 1] - to_us
      if (begin < at[0]) begin = at[0]
      for (i = 0; i < n; i++) if (at[i] > begin && at[i] <= end) count++
      printf "%.1f\n", (end > begin) ? count * 1e6 / (end - begin) : 0
    }' "$1"
}

# check_frame_file FILE WHAT: the comment line, and one line per interval
# between the writes kept.
check_frame_file() {
  local file=$1 what=$2 head lines
  [ -s "$file" ] || fail "$what: no frame times in $file"
  head=$(head -n 1 "$file")
  [[ "$head" =~ ^'# time_us interval_us ('([0-9]+)' writes, '([0-9]+)' dropped)'$ ]] ||
    fail "$what: the frame times begin with '$head'"
  lines=$(($(wc -l <"$file") - 1))
  [ "$lines" -eq $((BASH_REMATCH[1] - BASH_REMATCH[2] - 1)) ] ||
    fail "$what: $lines intervals for ${BASH_REMATCH[1]} writes, ${BASH_REMATCH[2]} dropped"
}

# check_pace LOW HIGH [ARG...]: with the arguments, the title menu runs at
# LOW to HIGH frames a second (no HIGH: no bound) over kPace seconds.
check_pace() {
  local low=$1 high=$2
  shift 2
  local what="the title menu with ${*:-no options}"
  new_run "pace-$(tr -c 'a-z0-9' - <<<"$*")"
  local dir=$run_dir times="$run_dir.times" begin end term rate
  frame_times=$times
  start_game "$dir" "$@"
  frame_times=""
  wait_window
  wait_for "$(basename "$dir")" "$what" shows "$ref_title"
  begin=$(now_ms)
  sleep "$kPace"
  end=$(now_ms)
  term=$(now_ms)
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM at $what" 1
  check_frame_file "$times" "$what"
  rate=$(frame_rate "$times" $((term - begin)) $((term - end)))
  awk -v r="$rate" -v lo="$low" -v hi="${high:-1e12}" 'BEGIN { exit !(r >= lo && r <= hi) }' ||
    fail "$what: $rate frames a second, expected $low to ${high:-any more}"
  echo "ok: $what: $rate frames a second over $kPace s"
}

test_pace() {
  check_pace 60 80
  check_pace 30 40 --speed 35
  check_pace 1000 "" --speed unlimited
}

# ---- pause ---------------------------------------------------------------------

# The Pause key, in a name box and in a match; SIGTERM while paused.
test_pause() {
  new_run pause
  local dir=$run_dir times="$run_dir.times"
  frame_times=$times
  start_game "$dir"
  frame_times=""
  wait_window
  wait_for pause-title "the title menu" shows "$ref_title"

  # The name typed for the quick match's reference, with a pause and its end
  # between two letters: the key reaches the window only.
  keys Return
  keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  timeout "$kTool" xdotool type --delay 40 ac || fail "xdotool could not type ac"
  keys Pause
  wait_title "Starduel (paused)" "Pause in a name box"
  keys Pause
  wait_title "Starduel" "Pause again in a name box"
  timeout "$kTool" xdotool type --delay 40 e || fail "xdotool could not type e"
  keys Return
  enter_name 5 bob
  wait_for pause-start "the quick match" match_started
  shows_text "$work/pause-start.s.png" "$ref_match" "0,192 80,199" "255,192 319,199" ||
    fail "the names after Pause in a name box: $why"
  echo "ok: Pause twice in a name box: the names as typed without it"

  # The pause begins right after the clock has turned, so that on going on
  # it shows the same second (or the next, should the host be slow); had
  # the clock run on, it would be kPause seconds further.
  wait_for pause-clock "the round clock" clock_shown
  local first=$clock deadline=$((SECONDS + kWait))
  until snap pause-turn && clock_shown "$work/pause-turn.s.png" && [ "$clock" != "$first" ]; do
    alive "the match"
    [ "$SECONDS" -ge "$deadline" ] && fail "the round clock stayed at $first for $kWait s"
  done
  keys Pause
  local stopped=$clock paused_at
  paused_at=$(now_ms)
  wait_title "Starduel (paused)" "Pause in the match"
  wait_for pause-mark "the pause mark" paused_shown
  echo "ok: paused at $stopped s on the clock: the title says so, the picture dimmed with its mark"

  # F12 saves the game's picture, without the mark.
  press_f12 "$dir"
  timeout "$kTool" convert "$shot" "$work/pause-f12.png" || fail "cannot read $shot"
  rm -f "$shot"
  playing_shown "$work/pause-f12.png" || fail "F12 while paused: $why"
  echo "ok: F12 while paused saves the picture without the mark"

  while [ $(($(now_ms) - paused_at)) -lt $((kPause * 1000)) ]; do sleep 0.1; done
  snap pause-mark-2 || fail "no screenshot of the paused window"
  local differ
  differ=$(mismatch "$work/pause-mark.s.png" "$work/pause-mark-2.s.png")
  [ "$differ" -eq 0 ] || fail "the paused picture changed in $differ pixels"
  keys Pause
  wait_title "Starduel" "Pause again in the match"
  wait_for pause-on "play going on" playing_shown
  if [ "$clock" -gt "$stopped" ] || [ "$clock" -lt $((stopped - 1)) ]; then
    fail "the clock showed $stopped s at the pause and $clock s after $kPause s paused"
  fi
  local on=$clock
  wait_for pause-count "the clock counting on" clock_below "$on"
  echo "ok: after $kPause s paused the clock went on from $on s, down to $clock s"

  keys Pause
  wait_title "Starduel (paused)" "Pause before SIGTERM"
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM while paused" 1
  check_frame_file "$times" "the paused match"
  local longest
  longest=$(awk 'NR > 1 && $2 > m { m = $2 } END { printf "%d", m / 1000 }' "$times")
  [ "$longest" -ge $((kPause * 1000 - 500)) ] ||
    fail "frames were written during the pause: the longest interval is $longest ms"
  echo "ok: no frame during the pause: the longest interval is $longest ms"
}

[ $# -eq 4 ] || [ $# -eq 5 ] ||
  fail "usage: $0 STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]"
STARDUEL=$1 HEADLESS=$2 DATA=$3 CLOSE_WINDOW=$4 SHOTS=${5:-}
[ -d "$DATA" ] || fail "no data folder $DATA"
[ -x "$CLOSE_WINDOW" ] || skip "the close_window helper was not built"
if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS" || fail "cannot create $SHOTS"
  rm -f "$SHOTS"/failed-*.png
fi
start_work starduel-window
start_xvfb
make_references
make_clock_references
test_title_endings
test_play
test_signal_in_match
test_pace
test_pause
echo "passed"
