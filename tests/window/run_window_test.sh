#!/bin/bash
# Runs the real windowed game.
#
#   run_window_test.sh no-display STARDUEL
#       Without any display the game prints one line and exits nonzero.
#   run_window_test.sh xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]
#       Under a virtual X server, each run from a fresh copy of the data
#       folder, played with xdotool key events as a player types them:
#       - at the title menu: a screenshot, F12, then the window closed the
#         way a window manager does; two more runs ended with SIGTERM and
#         SIGINT;
#       - a whole game: a quick match with typed names in which both players
#         fly and fire at once, Esc; a custom match through the weapon
#         selection, Esc; EXIT;
#       - a match ended with SIGTERM.
#       Every run must end with exit 0 and a complete SHIPS.LOG. Screenshots
#       of the window are compared with the headless runner's frames of the
#       same screens; those of the title menu, the weapon selection and the
#       match are saved into SHOTS_DIR when it is given.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
source "$(dirname "$0")/../../scripts/xvfb.sh"

readonly kWait=20        # seconds any one step may take
readonly kTool=10        # seconds one call of an X tool may take
readonly kFlight=3       # seconds both players fly and fire
readonly kTolerance=640  # pixels that may differ in a whole picture (1%: the stars move)

fail() {
  echo "FAIL: $*"
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-window.XXXXXX") || fail "no temporary folder"
xvfb_pid=""
game_pid=""
held=()
SHOTS=""

# The server is asked to end and killed when it has not within 5 seconds.
stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null
  local deadline=$((SECONDS + 5))
  while kill -0 "$xvfb_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}
# Held keys go up first: the X server keeps them down for the next client.
cleanup() {
  release_keys
  if [ -n "$game_pid" ]; then
    kill -KILL "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
  fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# ---- running the game -----------------------------------------------------------

# start_game DIR: starts the game inside DIR, its output in DIR/../NAME.out/.err.
start_game() {
  local dir=$1
  (cd "$dir" && exec "$STARDUEL" >"$dir.out" 2>"$dir.err") &
  game_pid=$!
}

# wait_game: waits for the game to end and sets game_status; a game that
# does not end in time is killed and the test fails.
wait_game() {
  local deadline=$((SECONDS + kWait))
  while kill -0 "$game_pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill -KILL "$game_pid" 2>/dev/null
      wait "$game_pid" 2>/dev/null
      game_pid=""
      fail "the game did not end within $kWait s"
    fi
    sleep 0.1
  done
  wait "$game_pid"
  game_status=$?
  game_pid=""
}

# alive WHAT: the game and the X server still run; the test fails otherwise.
alive() {
  [ -z "$xvfb_pid" ] || kill -0 "$xvfb_pid" 2>/dev/null || fail "$1: the X server has gone"
  kill -0 "$game_pid" 2>/dev/null && return 0
  wait_game
  cat "$run_dir.err"
  fail "$1: the game ended by itself with status $game_status"
}

# wait_window: waits until the game's window is shown, its id in window.
wait_window() {
  local deadline=$((SECONDS + kWait))
  window=""
  until [ -n "$window" ]; do
    alive "the window"
    [ "$SECONDS" -ge "$deadline" ] && fail "no window appeared within $kWait s"
    window=$(timeout "$kTool" xdotool search --onlyvisible --name '^Starduel$' 2>/dev/null |
      head -n 1)
    [ -n "$window" ] || sleep 0.1
  done
  # Without a window manager the keyboard follows the pointer unless the
  # focus is set; set it, as a click into the window would.
  timeout "$kTool" xdotool windowfocus --sync "$window" >/dev/null 2>&1 ||
    fail "the window did not take the keyboard focus"
}

# expected_log VISITS FILE: the complete SHIPS.LOG of a run that visited the
# title menu VISITS times: the six start-up lines and one logo line a visit.
expected_log() {
  local visits=$1 file=$2 i
  {
    printf '%s\r\n' "JXV_LOAD (SHIPS.JXV) : ok" "JXV_LOAD (PROJ.JXV) : ok" \
      "JXV_LOAD (SHD.JXV) : ok" "VGA_INIT : ok" "JXV_LOAD (FONT6X6.JXV) : ok" \
      "JXV_LOAD (NUM6X6.JXV) : ok"
    for ((i = 0; i < visits; i++)); do printf '%s\r\n' "JXV_LOAD (MEGALOGO.JXV) : ok"; done
  } >"$file"
}

# expect_clean_end DIR HOW VISITS: exit 0 and the complete log of VISITS
# title-menu visits.
expect_clean_end() {
  local dir=$1 how=$2 visits=$3
  local expected="$work/expected-$visits.log"
  expected_log "$visits" "$expected"
  [ "$game_status" -eq 0 ] || {
    cat "$dir.err"
    fail "$how: exit status $game_status, expected 0"
  }
  [ -f "$dir/SHIPS.LOG" ] || fail "$how: no SHIPS.LOG"
  cmp -s "$dir/SHIPS.LOG" "$expected" || {
    echo "log:"
    od -c "$dir/SHIPS.LOG" | head -n 30
    echo "expected:"
    od -c "$expected" | head -n 30
    fail "$how: SHIPS.LOG is not complete"
  }
  echo "ok: $how: exit 0, complete log ($visits title-menu visits)"
}

# new_run NAME: a fresh copy of the data folder, in run_dir.
new_run() {
  run_dir="$work/$1"
  if ! mkdir -p "$run_dir" || ! cp -R "$DATA/." "$run_dir/"; then
    fail "cannot copy the data folder"
  fi
}

# ---- keys, as xdotool types them on the X server's keyboard ------------------------

keys() {
  timeout "$kTool" xdotool key --delay 40 "$@" || fail "xdotool could not press $*"
}

# enter_name ERASE TEXT: in a name box, Backspace ERASE times, TEXT, Enter.
enter_name() {
  local erase=() i
  for ((i = 0; i < $1; i++)); do erase+=(BackSpace); done
  keys "${erase[@]}"
  timeout "$kTool" xdotool type --delay 40 "$2" || fail "xdotool could not type $2"
  keys Return
}

# hold KEY...: presses the keys, in this order, and keeps them down.
hold() {
  held+=("$@")
  timeout "$kTool" xdotool keydown --delay 0 "$@" || fail "xdotool could not hold $*"
}

release_keys() {
  [ "${#held[@]}" -gt 0 ] || return 0
  timeout "$kTool" xdotool keyup --delay 0 "${held[@]}" 2>/dev/null
  held=()
}

# Esc held long enough for a frame of the match to see it.
press_esc() {
  timeout "$kTool" xdotool keydown Escape || fail "xdotool could not press Escape"
  sleep 0.2
  timeout "$kTool" xdotool keyup Escape || fail "xdotool could not release Escape"
}

# ---- pictures ------------------------------------------------------------------
# Places on the 320 by 200 picture are given as "x0,y0 x1,y1", both corners
# included. A screenshot of the window is compared as its 320 by 200
# sample: one window pixel from the inside of every game pixel.

# snap NAME: the window as $work/NAME.png and its sample as $work/NAME.s.png.
snap() {
  timeout "$kTool" import -window "$window" "$work/$1.png" 2>/dev/null &&
    timeout "$kTool" convert "$work/$1.png" -sample '320x200!' "$work/$1.s.png"
}

# geometry RECT: the place as an ImageMagick crop geometry.
geometry() {
  local x0 y0 x1 y1
  IFS=', ' read -r x0 y0 x1 y1 <<<"$1"
  echo "$((x1 - x0 + 1))x$((y1 - y0 + 1))+$x0+$y0"
}

# number TEXT: TEXT if it is a count, else a count larger than any picture.
number() {
  if [[ "$1" =~ ^[0-9]+$ ]]; then echo "$1"; else echo 999999; fi
}

# mismatch A B [RECT...]: the pixels of two 320 by 200 pictures that differ
# by more than a tenth, not counting the places given.
mismatch() {
  local a=$1 b=$2 rect
  shift 2
  local mask=(-fill black)
  for rect in "$@"; do mask+=(-draw "rectangle $rect"); done
  number "$(timeout "$kTool" convert "$a" "$b" "${mask[@]}" -metric AE -fuzz 10% -compare \
    -format '%[distortion]' info: 2>/dev/null)"
}

# text_mismatch A B RECT: the pixels within the place that are white in one
# picture and not in the other. The 6 by 6 letters of names and headings
# are white (251); no star is brighter than 235.
text_mismatch() {
  number "$(timeout "$kTool" convert "$1" "$2" -crop "$(geometry "$3")" +repage \
    -colorspace Gray -threshold 95% -metric AE -compare -format '%[distortion]' info: 2>/dev/null)"
}

# lit PICTURE RECT: the pixels within the place brighter than a tenth.
lit() {
  number "$(timeout "$kTool" convert "$1" -crop "$(geometry "$2")" +repage -colorspace Gray \
    -threshold 10% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
}

# wait_for NAME WHAT CHECK [ARG...]: screenshots of the window until
# CHECK SAMPLE ARG... holds for one, which stays as $work/NAME.png; the test
# fails after kWait seconds with the last reason CHECK gave in why.
wait_for() {
  local name=$1 what=$2 check=$3
  shift 3
  local deadline=$((SECONDS + kWait))
  why="no screenshot"
  while :; do
    alive "$what"
    snap "$name" && "$check" "$work/$name.s.png" "$@" && return 0
    if [ "$SECONDS" -ge "$deadline" ]; then
      [ -n "$SHOTS" ] && cp "$work/$name.png" "$SHOTS/failed-$name.png" 2>/dev/null
      fail "$what: not seen within $kWait s ($why)"
    fi
    sleep 0.1
  done
}

# shows SAMPLE REF [RECT...]: the sample is the reference frame but for the
# stars and the places given.
shows() {
  local sample=$1 ref=$2
  shift 2
  local differ
  differ=$(mismatch "$sample" "$ref" "$@")
  why="$differ pixels differ from the headless frame $(basename "$ref")"
  [ "$differ" -le "$kTolerance" ]
}

# shows_text SAMPLE REF RECT...: the white text in the places is that of the
# reference frame, to the pixel.
shows_text() {
  local sample=$1 ref=$2 rect differ
  shift 2
  for rect in "$@"; do
    differ=$(text_mismatch "$sample" "$ref" "$rect")
    why="$differ pixels of the text at $rect differ from the headless frame"
    [ "$differ" -eq 0 ] || return 1
  done
}

# The title menu, its items left out: the highlight moves between visits.
title_shown() { shows "$1" "$ref_title" "92,70 212,115"; }

# The weapon selection, with the pilot's name in its first line.
selection_shown() { shows "$1" "$ref_selection" && shows_text "$1" "$ref_selection" "0,0 120,5"; }

# A match in its first frames: both ships where the match starts them, and
# no name box nor menu across the middle.
readonly kFirstShipStart="50,92 65,107" kSecondShipStart="150,92 165,107"
match_started() {
  local first second middle
  first=$(lit "$1" "$kFirstShipStart")
  second=$(lit "$1" "$kSecondShipStart")
  middle=$(lit "$1" "56,71 254,80")
  why="lit pixels: first ship $first, second ship $second, middle $middle"
  [ "$first" -ge 40 ] && [ "$second" -ge 40 ] && [ "$middle" -le 20 ]
}

# The quick match after both players held their keys: the first ship down
# and right in its corner (120, 180), the second up and left (145, 4), each
# with a stream of shots, the typed names below; the rest as the headless
# frame shows it. Left out of the comparison: the ships with their shields
# (animated, shimmering), the clock under the second ship, the rows of
# shots (where a shot is depends on when the picture is taken).
readonly kFirstShip="120,180 135,195" kSecondShip="145,4 160,19"
readonly kFirstShots="140,187 250,188" kSecondShots="66,11 136,12"
match_flown() {
  shows "$1" "$ref_match" "116,176 139,199" "141,0 164,23" "136,186 319,189" "0,10 144,13" ||
    return 1
  shows_text "$1" "$ref_match" "0,192 80,199" "255,192 319,199" || return 1
  local ship1 ship2 shots1 shots2
  ship1=$(lit "$1" "$kFirstShip")
  ship2=$(lit "$1" "$kSecondShip")
  shots1=$(lit "$1" "$kFirstShots")
  shots2=$(lit "$1" "$kSecondShots")
  why="lit pixels: ships $ship1 and $ship2, their shots $shots1 and $shots2"
  [ "$ship1" -ge 40 ] && [ "$ship2" -ge 40 ] && [ "$shots1" -ge 10 ] && [ "$shots2" -ge 8 ]
}

# check_shape NAME WHAT: the window's client area is 4:3 within a pixel, the
# screenshot NAME is all of it, and the picture in it is not black.
check_shape() {
  local name=$1 what=$2 width="" height="" line size
  while IFS='=' read -r key value; do
    case "$key" in
      WIDTH) width=$value ;;
      HEIGHT) height=$value ;;
    esac
  done < <(timeout "$kTool" xdotool getwindowgeometry --shell "$window" 2>/dev/null)
  if [ -z "$width" ] || [ -z "$height" ]; then fail "$what: no window geometry"; fi
  local off=$((4 * height - 3 * width))
  [ "${off#-}" -le 4 ] || fail "$what: the window is ${width}x$height, not 4:3"
  size=$(identify -format '%wx%h' "$work/$name.png")
  [ "$size" = "${width}x$height" ] || fail "$what: the screenshot is $size, the window ${width}x$height"
  line=$(lit "$work/$name.s.png" "0,0 319,199")
  [ "$line" -ge 500 ] || fail "$what: the picture is black ($line lit pixels)"
  echo "ok: $what: ${width}x$height window, the game's picture in all of it"
}

# keep_shot NAME FILE: the screenshot, at most 640 by 480, as SHOTS/FILE.
keep_shot() {
  [ -n "$SHOTS" ] || return 0
  convert "$work/$1.png" -resize '640x480>' "$SHOTS/$2" || fail "cannot write $SHOTS/$2"
}

# ---- reference frames from the headless runner ------------------------------------

# headless_frame NAME FRAME SCRIPT: runs the headless runner with the script
# on a copy of the data up to presented frame FRAME, kept as reference.
headless_frame() {
  local name=$1 frame=$2 script=$3
  new_run "ref-$name"
  printf '%s\n' "$script" >"$work/ref-$name.script"
  timeout "$kWait" "$HEADLESS" --data "$run_dir" --script "$work/ref-$name.script" \
    --frames "$frame" --dump "$work/ref-$name.frames" --dump-frames "$frame" >/dev/null 2>&1
  local status=$?
  # 3: stopped after the frame, the program still running.
  [ "$status" -eq 3 ] || fail "the headless runner ended with $status for the frame $name"
  printf -v reference '%s/%06d.png' "$work/ref-$name.frames" "$frame"
  [ -f "$reference" ] || fail "the headless runner wrote no frame $frame for $name"
}

make_references() {
  headless_frame title 1 ""
  ref_title=$reference
  headless_frame selection 60 "2 tap Down
3 tap Enter
10 tap Enter
20 tap Enter"
  ref_selection=$reference
  headless_frame match 900 '2 tap Enter
10 type \b\b\b\b\b\bace\n
40 type \b\b\b\b\bbob\n
100 down Down
100 down Right
100 down RCtrl
100 down LAlt
100 down W
100 down A'
  ref_match=$reference
}

# ---- no display -----------------------------------------------------------------

test_no_display() {
  new_run no-display
  local dir=$run_dir
  (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    "$STARDUEL" >"$dir.out" 2>"$dir.err") &
  game_pid=$!
  wait_game
  [ "$game_status" -ne 0 ] || fail "no display: exit status 0, expected nonzero"
  [ "$game_status" -lt 128 ] || fail "no display: ended by signal $((game_status - 128))"
  [ "$(wc -l <"$dir.err")" -eq 1 ] || {
    cat "$dir.err"
    fail "no display: expected exactly one line on standard error"
  }
  grep -qi 'display' "$dir.err" || fail "no display: the message does not say so: $(cat "$dir.err")"
  [ ! -s "$dir.out" ] || fail "no display: unexpected standard output"
  [ ! -e "$dir/SHIPS.LOG" ] || fail "no display: the game started anyway"
  echo "ok: no display: exit $game_status, '$(cat "$dir.err")'"
}

# ---- under Xvfb -----------------------------------------------------------------

start_xvfb() {
  local tool
  for tool in Xvfb xdotool import convert identify; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -x "$CLOSE_WINDOW" ] || skip "the close_window helper was not built"
  if ! xvfb_start "$work" "$kWait"; then
    cat "$work/xvfb.log"
    fail "$xvfb_error"
  fi
  echo "ok: Xvfb on $DISPLAY (attempt $xvfb_attempt)"
}

# The screen shows the game's picture: not all black.
check_screenshot() {
  local shot="$work/root.png"
  timeout "$kTool" import -window root "$shot" || fail "import could not take a screenshot"
  local lit
  lit=$(convert "$shot" -colorspace Gray -format '%[fx:maxima>0]' info:)
  [ "$lit" = 1 ] || fail "the screenshot is all black"
  echo "ok: screenshot of the running game"
}

# F12 writes the picture into the current folder at 320 by 200.
check_f12() {
  local dir=$1
  timeout "$kTool" xdotool key --window "$window" F12
  local deadline=$((SECONDS + kWait)) shot=""
  until [ -n "$shot" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "F12 wrote no screenshot"
    shot=$(find "$dir" -maxdepth 1 -name 'starduel-*.png' | head -n 1)
    sleep 0.1
  done
  sleep 0.5  # let the writer finish
  [ "$(identify -format '%wx%h' "$shot")" = 320x200 ] || fail "F12 screenshot is not 320x200"
  rm -f "$shot"  # keep the folder as the game found it
  echo "ok: F12 screenshot $(basename "$shot")"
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

test_xvfb() {
  start_xvfb
  make_references
  test_title_endings
  test_play
  test_signal_in_match
}

mode=${1:-}
case "$mode" in
  no-display)
    [ $# -eq 2 ] || fail "usage: $0 no-display STARDUEL"
    STARDUEL=$2
    DATA=$work/empty
    mkdir -p "$DATA"
    test_no_display
    ;;
  xvfb)
    [ $# -eq 5 ] || [ $# -eq 6 ] ||
      fail "usage: $0 xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]"
    STARDUEL=$2 HEADLESS=$3 DATA=$4 CLOSE_WINDOW=$5 SHOTS=${6:-}
    [ -d "$DATA" ] || fail "no data folder $DATA"
    if [ -n "$SHOTS" ]; then
      mkdir -p "$SHOTS" || fail "cannot create $SHOTS"
      rm -f "$SHOTS"/failed-*.png
    fi
    test_xvfb
    ;;
  *) fail "usage: $0 no-display|xvfb ..." ;;
esac
echo "passed"
