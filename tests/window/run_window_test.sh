#!/bin/bash
# Runs the real windowed game.
#
#   run_window_test.sh no-display STARDUEL [INSTALL_DATA_DIR]
#       Without any display the game prints one line and exits nonzero. The
#       command line is read before any display is sought: --help prints
#       the usage and exits 0; an unknown option or a bad value prints one
#       line naming it and the usage on standard error and exits 2. The
#       folder it runs in is chosen before that too: a --data folder that
#       cannot be entered, no data folder beside the program (nor in
#       INSTALL_DATA_DIR, the configured install folder) and a user's folder
#       that cannot be made each end it with 1 and one line saying so;
#       without --data it makes the user's folder in XDG_DATA_HOME, or in
#       ~/.local/share when that is not absolute.
#   run_window_test.sh xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]
#       Under a virtual X server, each run from a fresh copy of the data
#       folder, played with xdotool key events as a player types them:
#       - at the title menu: a screenshot, F12 (the file and the title that
#         names it), then the window closed the way a window manager does;
#         two more runs ended with SIGTERM and SIGINT;
#       - a whole game: a quick match with typed names in which both players
#         fly and fire at once, Esc; a custom match through the weapon
#         selection, Esc; EXIT;
#       - a match ended with SIGTERM;
#       - the pace: the title menu at 70 frames a second by default, 35 with
#         --speed 35, more than 1000 with --speed unlimited (the frame times
#         the game records);
#       - the Pause key: not seen by the game in a name box; in a match the
#         dimmed picture with its mark, the round clock stopped, no frames;
#         SIGTERM while paused.
#   run_window_test.sh wm STARDUEL HEADLESS DATA_DIR TAKE_FOCUS
#       Under a virtual X server with openbox and its stock configuration,
#       whose Ctrl+Alt+arrows switch the desktop: in a match the window
#       keeps those keys for the pilots, at the title menu they are the
#       desktop's again, and with --no-grab they are the desktop's in a match
#       too; the window pauses when another window (TAKE_FOCUS) takes the
#       focus or it is minimised, and goes on when it has the focus again.
#
#   run_window_test.sh installed STARDUEL HEADLESS DATA_DIR
#       The installed game (its data files in DATA_DIR) started from a folder
#       of no concern to it under a virtual X server, with the user's folder
#       in XDG_DATA_HOME: the title menu as the headless runner shows it from
#       DATA_DIR, F12's screenshot and SHIPS.LOG in the user's folder, nothing
#       written into the folder it was started from nor into DATA_DIR.
#
#       Every run under a virtual X server must end with exit 0 and a
#       complete SHIPS.LOG. Screenshots of the window are compared with the
#       headless runner's frames of the same screens; those of the title
#       menu, the weapon selection and the match are saved into SHOTS_DIR
#       when it is given.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
source "$(dirname "$0")/../../scripts/xvfb.sh"
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"

readonly kWait=20        # seconds any one step may take
readonly kTool=10        # seconds one call of an X tool may take
readonly kFlight=3       # seconds both players fly and fire
readonly kTolerance=640  # pixels that may differ in a whole picture (1%: the stars move)
readonly kPace=3         # seconds the frame rate is counted over
readonly kPause=5        # seconds a match stays paused


work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-window.XXXXXX") || fail "no temporary folder"
game_pid=""
wm_pid=""
focus_pid=""
frame_times=""  # when set, the file the game records its frame times in
held=()
SHOTS=""
with_data=1  # start_game runs the game with --data in its folder

# Held keys go up first: the X server keeps them down for the next client.
cleanup() {
  release_keys
  local pid
  for pid in "$game_pid" "$focus_pid" "$wm_pid"; do
    [ -n "$pid" ] || continue
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# ---- running the game -----------------------------------------------------------

# start_game DIR [ARG...]: starts the game inside DIR with the arguments,
# and with --data DIR unless with_data is empty, its output in DIR.out and
# DIR.err, its frame times in frame_times if set.
start_game() {
  local dir=$1
  shift
  [ -z "$with_data" ] || set -- --data "$dir" "$@"
  (
    cd "$dir" || exit 1
    [ -z "$frame_times" ] || export STARDUEL_FRAME_TIMES="$frame_times"
    exec "$STARDUEL" "$@" >"$dir.out" 2>"$dir.err"
  ) &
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

# expect_clean_end DIR HOW VISITS [LOG_DIR]: exit 0 and the complete log of
# VISITS title-menu visits in LOG_DIR (default DIR).
expect_clean_end() {
  local dir=$1 how=$2 visits=$3 logs=${4:-$1}
  local expected="$work/expected-$visits.log"
  expected_log "$visits" "$expected"
  [ "$game_status" -eq 0 ] || {
    cat "$dir.err"
    fail "$how: exit status $game_status, expected 0"
  }
  [ -f "$logs/SHIPS.LOG" ] || fail "$how: no SHIPS.LOG"
  cmp -s "$logs/SHIPS.LOG" "$expected" || {
    echo "log:"
    od -c "$logs/SHIPS.LOG" | head -n 30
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

# white PICTURE RECT: the pixels within the place that are white (text).
white() {
  number "$(timeout "$kTool" convert "$1" -crop "$(geometry "$2")" +repage -colorspace Gray \
    -threshold 95% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
}

# brighter PICTURE LEVEL [RECT...]: the pixels brighter than LEVEL (a
# percentage), not counting the places given.
brighter() {
  local picture=$1 level=$2 rect
  shift 2
  local mask=(-fill black)
  for rect in "$@"; do mask+=(-draw "rectangle $rect"); done
  number "$(timeout "$kTool" convert "$picture" "${mask[@]}" -colorspace Gray -threshold "$level" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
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

# The pause mark on the sample of a 640 by 480 window: the box in the
# middle with its border, and the word PAUSED in it in white. Around the box
# the picture is dimmed to half its brightness: nothing there is brighter
# than 55 %, while the match always has its white status lines.
readonly kPauseBox="64,81 255,118" kPausedWord="112,88 207,101"
paused_shown() {
  local word bright dim
  word=$(white "$1" "$kPausedWord")
  bright=$(brighter "$1" 55% "$kPauseBox")
  dim=$(brighter "$1" 10% "$kPauseBox")
  why="$word white pixels in the word PAUSED; around the box $bright brighter than half, $dim lit"
  [ "$word" -ge 300 ] && [ "$bright" -eq 0 ] && [ "$dim" -ge 300 ]
}
# A picture in full brightness without the mark, in which the clock shows
# one of the seconds it can be read at (then in clock).
playing_shown() {
  local word bright
  word=$(white "$1" "$kPausedWord")
  bright=$(brighter "$1" 55% "$kPauseBox")
  clock=$(clock_value "$1")
  why="$word white pixels in the word PAUSED; around the box $bright brighter than half; clock '$clock'"
  [ "$word" -lt 50 ] && [ "$bright" -ge 100 ] && [ -n "$clock" ]
}

# The round clock: white digits at the top in the middle, read by the
# signature of their white pixels among those of the headless runner's
# frames for the seconds 90 down to 60 (clock_at).
readonly kClock="140,0 179,5"
declare -A clock_at=()
clock_signature() {
  timeout "$kTool" convert "$1" -crop "$(geometry "$kClock")" +repage -colorspace Gray \
    -threshold 95% -format '%#' info: 2>/dev/null
}
# clock_value PICTURE: the seconds the clock shows, or nothing.
clock_value() {
  local signature
  signature=$(clock_signature "$1")
  [ -n "$signature" ] && echo "${clock_at[$signature]:-}"
}
# clock_shown SAMPLE: the clock can be read, its seconds in clock.
clock_shown() {
  clock=$(clock_value "$1")
  why="the clock is none of 90 to 60"
  [ -n "$clock" ]
}
# clock_below SAMPLE SECONDS: the clock shows fewer seconds.
clock_below() {
  clock_shown "$1" || return 1
  why="the clock shows $clock"
  [ "$clock" -lt "$2" ]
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

# The round clock's picture for each second from 90 down to 60: the quick
# match in the headless runner at 0.1 s a frame, the middle frame of each
# second's run of frames (the state lines tell the seconds).
make_clock_references() {
  new_run ref-clock
  local data=$run_dir script="$work/ref-clock.script" state="$work/ref-clock.state"
  local frames="$work/ref-clock.frames" status list
  printf '%s\n' "2 tap Enter" "10 tap Enter" "20 tap Enter" >"$script"
  timeout "$kWait" "$HEADLESS" --data "$data" --script "$script" --frames 400 --frame-us 100000 \
    --state "$state" >/dev/null 2>&1
  status=$?
  [ "$status" -eq 3 ] || fail "the headless runner ended with $status for the clock"
  list=$(sed -n 's/^{"frame":\([0-9]*\),.*"roundClock":\([0-9]*\),.*/\1 \2/p' "$state" | awk '
    $2 >= 60 && $2 <= 90 { if (!($2 in first)) first[$2] = $1; last[$2] = $1 }
    END { for (s in first) print int((first[s] + last[s]) / 2), s }')
  [ "$(wc -l <<<"$list")" -eq 31 ] || fail "the headless match showed not every second from 90 to 60"
  new_run ref-clock-2
  timeout "$kWait" "$HEADLESS" --data "$run_dir" --script "$script" --frames 400 --frame-us 100000 \
    --dump "$frames" --dump-frames "$(cut -d ' ' -f 1 <<<"$list" | paste -s -d ,)" >/dev/null 2>&1
  local frame seconds picture signature
  while read -r frame seconds; do
    printf -v picture '%s/%06d.png' "$frames" "$frame"
    signature=$(clock_signature "$picture")
    [ -n "$signature" ] || fail "no headless frame $frame for the clock at $seconds"
    [ -z "${clock_at[$signature]:-}" ] || fail "the clock looks the same at $seconds and ${clock_at[$signature]}"
    clock_at[$signature]=$seconds
  done <<<"$list"
}

# ---- no display -----------------------------------------------------------------

# run_without_display NAME [ARG...]: the game with the arguments in a fresh
# copy of the data folder (--data), with no display to be found; sets
# game_status.
run_without_display() {
  new_run "$1"
  shift
  run_bare "$run_dir" "$STARDUEL" --data "$run_dir" "$@"
}

# run_bare DIR GAME [ARG...]: GAME with the arguments inside DIR, with no
# display to be found and the user's folder in $work/xdg unless XDG_DATA_HOME
# is set; output in DIR.out and DIR.err, the status in game_status.
run_bare() {
  local dir=$1
  shift
  (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    XDG_DATA_HOME="${XDG_DATA_HOME-$work/xdg}" "$@" >"$dir.out" 2>"$dir.err") &
  game_pid=$!
  wait_game
}

# expect_no_display WHAT: the run ended as the game ends without a display:
# nonzero, one line on standard error that says so, nothing started.
expect_no_display() {
  local what=$1 dir=$run_dir
  [ "$game_status" -ne 0 ] || fail "$what: exit status 0, expected nonzero"
  [ "$game_status" -ne 2 ] || fail "$what: exit status 2, as for a bad command line: $(head -n 1 "$dir.err")"
  [ "$game_status" -lt 128 ] || fail "$what: ended by signal $((game_status - 128))"
  [ "$(wc -l <"$dir.err")" -eq 1 ] || {
    cat "$dir.err"
    fail "$what: expected exactly one line on standard error"
  }
  grep -qi 'display' "$dir.err" || fail "$what: the message does not say so: $(cat "$dir.err")"
  [ ! -s "$dir.out" ] || fail "$what: unexpected standard output"
  [ ! -e "$dir/SHIPS.LOG" ] || fail "$what: the game started anyway"
}

test_no_display() {
  run_without_display no-display
  expect_no_display "no display"
  echo "ok: no display: exit $game_status, '$(cat "$run_dir.err")'"
}

# --help: the usage, with every option, on standard output, and exit 0.
test_help() {
  run_without_display help --help
  local dir=$run_dir option
  [ "$game_status" -eq 0 ] || fail "--help: exit status $game_status, expected 0"
  [ ! -s "$dir.err" ] || fail "--help: unexpected standard error: $(cat "$dir.err")"
  usage_line=$(head -n 1 "$dir.out")
  [[ "$usage_line" == "usage: starduel "* ]] || fail "--help: the first line is not the usage: $usage_line"
  for option in "--data DIR" "--speed display" "--speed unlimited" "--speed N" --fullscreen \
    --no-grab --help; do
    grep -qF -- "$option" "$dir.out" || fail "--help does not list $option"
  done
  [ ! -e "$dir/SHIPS.LOG" ] || fail "--help: the game started"
  echo "ok: --help: exit 0, the usage with every option"
}

# A bad command line: exit 2, the line naming what is wrong, then the usage,
# all on standard error, before the game starts or seeks a display. Each
# case is "ARGUMENTS|FIRST LINE"; a first line in brackets need only hold
# the text in them.
test_bad_options() {
  local cases=(
    "--bogus|starduel: unknown option --bogus"
    "--fullscreen extra|[extra]"
    "--speed 0|starduel: bad value for --speed: 0"
    "--speed abc|starduel: bad value for --speed: abc"
    "--speed 100001|starduel: bad value for --speed: 100001"
    "--speed -5|starduel: bad value for --speed: -5"
    "--speed 35x|starduel: bad value for --speed: 35x"
    "--speed=abc|starduel: bad value for --speed: abc"
    "--speed|[--speed]"
    "--data=|starduel: --data needs a folder"
    "--speed 35 --data|starduel: --data needs a folder"
  )
  local entry args expected first second dir i=0
  for entry in "${cases[@]}"; do
    args=${entry%%|*} expected=${entry#*|}
    i=$((i + 1))
    # shellcheck disable=SC2086  # the arguments are words
    run_without_display "bad-$i" $args
    dir=$run_dir
    [ "$game_status" -eq 2 ] || fail "'$args': exit status $game_status, expected 2"
    [ ! -s "$dir.out" ] || fail "'$args': unexpected standard output: $(head -n 1 "$dir.out")"
    first=$(sed -n 1p "$dir.err")
    second=$(sed -n 2p "$dir.err")
    if [[ "$expected" == "["*"]" ]]; then
      expected=${expected:1:-1}
      [[ "$first" == *"$expected"* ]] || fail "'$args': the first line does not name $expected: $first"
    else
      [ "$first" = "$expected" ] || fail "'$args': the first line is '$first', expected '$expected'"
    fi
    [ "$second" = "$usage_line" ] || fail "'$args': the usage does not follow the message: $second"
    [ ! -e "$dir/SHIPS.LOG" ] || fail "'$args': the game started anyway"
    echo "ok: '$args': exit 2, '$first' and the usage"
  done
}

# Good options, the bounds of --speed among them, pass the command line and
# stop only for the missing display.
test_good_options() {
  local args
  for args in "--speed 1" "--speed 100000" "--speed=35" "--speed display" \
    "--speed unlimited --fullscreen --no-grab"; do
    # shellcheck disable=SC2086  # the arguments are words
    run_without_display good $args
    expect_no_display "'$args'"
    rm -rf "$run_dir" "$run_dir.out" "$run_dir.err"
  done
  echo "ok: good options, --speed 1 and 100000 among them, reach the search for a display"
}

# expect_folder_error WHAT TEXT: the run ended with 1 and one line on standard
# error that begins with "starduel: TEXT", before the game started.
expect_folder_error() {
  local what=$1 text=$2 dir=$run_dir
  [ "$game_status" -eq 1 ] || fail "$what: exit status $game_status, expected 1: $(cat "$dir.err")"
  [ "$(wc -l <"$dir.err")" -eq 1 ] || {
    cat "$dir.err"
    fail "$what: expected exactly one line on standard error"
  }
  [[ "$(cat "$dir.err")" == "starduel: $text"* ]] ||
    fail "$what: the message is '$(cat "$dir.err")', expected 'starduel: $text...'"
  [ ! -s "$dir.out" ] || fail "$what: unexpected standard output"
  echo "ok: $what: exit 1, '$(cat "$dir.err")'"
}

# The folder the game runs in, chosen before a display is sought.
test_folders() {
  run_dir=$work/folders
  mkdir -p "$run_dir"
  run_bare "$run_dir" "$STARDUEL" --data "$work/missing"
  expect_folder_error "--data of a missing folder" "cannot enter the folder $work/missing: "

  # The program alone in a folder: no data beside it.
  mkdir -p "$work/lonely"
  cp "$STARDUEL" "$work/lonely/starduel" || fail "cannot copy the game"
  if [ -n "$INSTALL_DATA" ] && [ -e "$INSTALL_DATA/SHIPS.JXV" ]; then
    echo "ok: (not run: the program alone finds the data installed in $INSTALL_DATA)"
  else
    run_bare "$run_dir" "$work/lonely/starduel"
    expect_folder_error "the program without data beside it" \
      "no data folder found (looked in $work/share/starduel, $work/lonely/data"
    grep -qF -- "--data DIR" "$run_dir.err" || fail "the program without data: --data is not offered"
  fi

  # A file where the user's folder is to be made.
  : >"$work/a-file"
  XDG_DATA_HOME=$work/a-file run_bare "$run_dir" "$STARDUEL"
  expect_folder_error "a file in place of XDG_DATA_HOME" "cannot make the folder $work/a-file/starduel: "

  # The user's folder made where the rules say, empty until the game runs:
  # in XDG_DATA_HOME when it is absolute, else in ~/.local/share.
  local xdg where made
  for xdg in "$work/data home" "relative/data" ""; do
    rm -rf "$work/home" "$work/data home"
    mkdir -p "$work/home"
    case "$xdg" in
      /*) where="$xdg/starduel" ;;
      *) where="$work/home/.local/share/starduel" ;;
    esac
    HOME=$work/home XDG_DATA_HOME=$xdg run_bare "$run_dir" "$STARDUEL"
    expect_no_display "XDG_DATA_HOME '$xdg'"
    [ -d "$where" ] || fail "XDG_DATA_HOME '$xdg': no folder $where"
    made=$(ls -A "$where")
    [ -z "$made" ] || fail "XDG_DATA_HOME '$xdg': $where holds $made"
    [ ! -e "$run_dir/relative" ] || fail "XDG_DATA_HOME '$xdg': a folder made beside the game"
    echo "ok: XDG_DATA_HOME '$xdg': the user's folder made as $where"
  done
}

# ---- under Xvfb -----------------------------------------------------------------

start_xvfb() {
  local tool
  for tool in Xvfb xdotool import convert identify; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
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

# now_ms: the time in milliseconds.
now_ms() { date +%s%3N; }

# wait_title PATTERN WHAT: polls the window's title until it matches the
# glob PATTERN, then it is in title; fails after kWait seconds.
wait_title() {
  local pattern=$1 what=$2 deadline=$((SECONDS + kWait))
  while :; do
    title=$(timeout "$kTool" xdotool getwindowname "$window" 2>/dev/null)
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ "$title" == $pattern ]] && return 0
    [ "$SECONDS" -ge "$deadline" ] && fail "$what: the title is '$title' after $kWait s"
    sleep 0.05
  done
}

# press_f12 DIR: F12; the title names the file, which is then in DIR as
# shot (a 320 by 200 picture); pressed is when the key went.
press_f12() {
  local dir=$1 name
  pressed=$(now_ms)
  timeout "$kTool" xdotool key --window "$window" F12
  wait_title "Starduel: saved *" "F12"
  name=${title#Starduel: saved }
  [[ "$name" =~ ^starduel-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "F12: the title names '$name'"
  shot=$dir/$name
  local deadline=$((SECONDS + kWait))
  until [ -f "$shot" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "F12: no $name in the current folder"
    sleep 0.1
  done
  sleep 0.5  # let the writer finish
  [ "$(identify -format '%wx%h' "$shot")" = 320x200 ] || fail "F12 screenshot is not 320x200"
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

test_xvfb() {
  start_xvfb
  make_references
  make_clock_references
  test_title_endings
  test_play
  test_signal_in_match
  test_pace
  test_pause
}

# ---- under a window manager ---------------------------------------------------------

# Openbox with its stock configuration, on an X server of its own, and
# nothing from the user's configuration; desktop is the desktop it shows.
start_wm() {
  command -v openbox >/dev/null || skip "openbox is not installed"
  local rc=/etc/xdg/openbox/rc.xml count=""
  grep -q '<keybind key="C-A-Right">' "$rc" 2>/dev/null || skip "$rc binds no C-A-Right"
  start_xvfb
  mkdir -p "$work/xdg"
  XDG_CONFIG_HOME="$work/xdg" XDG_CACHE_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" \
    openbox --sm-disable --config-file "$rc" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # Openbox is ready once it has put up its desktops.
  local deadline=$((SECONDS + kWait))
  until [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 2 ]; do
    kill -0 "$wm_pid" 2>/dev/null || {
      cat "$work/openbox.log"
      fail "openbox ended"
    }
    [ "$SECONDS" -ge "$deadline" ] && fail "openbox did not start within $kWait s"
    sleep 0.1
    count=$(timeout "$kTool" xdotool get_num_desktops 2>/dev/null)
  done
  desktop=$(current_desktop)
  echo "ok: openbox on $DISPLAY, $count desktops, on desktop $desktop"
}

current_desktop() { timeout "$kTool" xdotool get_desktop 2>/dev/null; }

# wait_desktop_left WHAT: waits until another desktop than desktop is shown.
wait_desktop_left() {
  local deadline=$((SECONDS + kWait)) now
  until now=$(current_desktop) && [ -n "$now" ] && [ "$now" != "$desktop" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "$1: the desktop stayed $desktop"
    sleep 0.1
  done
  echo "ok: $1: desktop $desktop to $now"
}

# back_to_desktop: desktop shown again, the window given the focus.
back_to_desktop() {
  timeout "$kTool" xdotool set_desktop "$desktop" || fail "xdotool could not go to desktop $desktop"
  local deadline=$((SECONDS + kWait))
  until [ "$(current_desktop)" = "$desktop" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "desktop $desktop did not come back"
    sleep 0.1
  done
  activate
}

activate() {
  timeout "$kTool" xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    fail "the window could not be activated"
}

# The first pilot in its corner with its stream of shots, the second pilot's
# shots flying left from where its ship started.
readonly kSecondShotsLeft="0,97 145,103"
corner_reached() {
  local ship shots1 shots2
  ship=$(lit "$1" "$kFirstShip")
  shots1=$(lit "$1" "$kFirstShots")
  shots2=$(lit "$1" "$kSecondShotsLeft")
  why="lit pixels: first ship $ship, its shots $shots1, the second ship's shots $shots2"
  [ "$ship" -ge 40 ] && [ "$shots1" -ge 10 ] && [ "$shots2" -ge 4 ]
}

# The keyboard grab: Ctrl+Alt+arrows reach the pilots in a match and the
# desktop at the title menu; the pause when another window takes the focus
# and when the window is minimised.
test_grab() {
  new_run grab
  local dir=$run_dir
  start_game "$dir"
  wait_window
  wait_for grab-title "the title menu" shows "$ref_title"
  keys Return Return Return
  wait_for grab-start "the quick match" match_started
  # Ctrl+Alt+Down and then Ctrl+Alt+Right, held: the desktop's shortcuts,
  # and the first pilot's keys flying down and right and firing, while the
  # second pilot fires too.
  hold Control_R Alt_L Down Right
  sleep 2
  local now
  now=$(current_desktop)
  [ "$now" = "$desktop" ] || fail "Ctrl+Alt+arrows in a match switched from desktop $desktop to $now"
  timeout "$kTool" xdotool search --onlyvisible --name '^Starduel$' 2>/dev/null | grep -qx "$window" ||
    fail "Ctrl+Alt+arrows in a match: the window is not shown as 'Starduel' any more"
  wait_for grab-flown "the first pilot flown with Ctrl+Alt+arrows" corner_reached
  release_keys
  echo "ok: Ctrl+Alt+Down+Right in a match: the pilots had them, the desktop stayed $desktop"

  # Another window takes the focus, and gives it back.
  "$TAKE_FOCUS" >"$work/focus.id" 2>"$work/focus.err" &
  focus_pid=$!
  local deadline=$((SECONDS + kWait))
  until [ -s "$work/focus.id" ]; do
    kill -0 "$focus_pid" 2>/dev/null || fail "take_focus ended: $(cat "$work/focus.err")"
    [ "$SECONDS" -ge "$deadline" ] && fail "take_focus had no focus within $kWait s"
    sleep 0.1
  done
  wait_title "Starduel (paused)" "another window has the focus"
  wait_for grab-away "the pause mark while another window has the focus" paused_shown
  echo "ok: another window took the focus: paused, with the mark"
  activate
  wait_title "Starduel" "the focus back"
  wait_for grab-back "play going on with the focus back" playing_shown
  local on=$clock
  wait_for grab-on "the clock counting on" clock_below "$on"
  kill "$focus_pid" 2>/dev/null
  wait "$focus_pid" 2>/dev/null
  focus_pid=""
  echo "ok: the focus back: play went on, the clock from $on s to $clock s"

  timeout "$kTool" xdotool windowminimize --sync "$window" || fail "xdotool could not minimise"
  wait_title "Starduel (paused)" "minimised"
  activate
  wait_title "Starduel" "shown again"
  wait_for grab-shown "play going on after being minimised" playing_shown
  echo "ok: minimised: paused; shown again: play went on"

  press_esc
  wait_for grab-title-2 "the title menu after the match" title_shown
  keys Control_R+Alt_L+Right
  wait_desktop_left "Ctrl+Alt+Right at the title menu"
  back_to_desktop
  wait_title "Starduel" "the title menu on its desktop again"
  wait_for grab-title-3 "the title menu on its desktop again" title_shown
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM after the keyboard grab" 2
}

# With --no-grab the same keys in a match are the desktop's.
test_no_grab() {
  new_run no-grab
  local dir=$run_dir
  start_game "$dir" --no-grab
  wait_window
  wait_for no-grab-title "the title menu" shows "$ref_title"
  keys Return Return Return
  wait_for no-grab-start "the quick match" match_started
  hold Control_R Alt_L Down Right
  wait_desktop_left "Ctrl+Alt+Down+Right in a match with --no-grab"
  release_keys
  back_to_desktop
  wait_title "Starduel" "the match on its desktop again"
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM with --no-grab" 1
}

test_wm() {
  start_wm
  make_references
  make_clock_references
  test_grab
  test_no_grab
}

# ---- an installed game --------------------------------------------------------------

test_installed() {
  start_xvfb
  headless_frame title 1 ""
  ref_title=$reference
  local user=$work/user elsewhere=$work/elsewhere before after shot_name made
  mkdir -p "$user" "$elsewhere"
  before=$(ls -lR --time-style=+%s.%N "$DATA")
  with_data=""
  export XDG_DATA_HOME=$user
  run_dir=$elsewhere
  start_game "$elsewhere"
  wait_window
  wait_for installed-title "the installed game's title menu" shows "$ref_title"
  press_f12 "$user/starduel"
  shot_name=$(basename "$shot")
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$elsewhere" "the installed game, SIGTERM at the title menu" 1 "$user/starduel"
  made=$(ls -A "$user/starduel" | paste -s -d ' ')
  [ "$made" = "SHIPS.LOG $shot_name" ] || fail "the user's folder holds '$made'"
  [ -z "$(ls -A "$elsewhere")" ] ||
    fail "the game wrote into the folder it was started from: $(ls -A "$elsewhere")"
  after=$(ls -lR --time-style=+%s.%N "$DATA")
  [ "$before" = "$after" ] || fail "the installed data folder changed"
  echo "ok: the installed game: title menu from $DATA, SHIPS.LOG and $shot_name in $user/starduel"
}

mode=${1:-}
case "$mode" in
  no-display)
    [ $# -eq 2 ] || [ $# -eq 3 ] || fail "usage: $0 no-display STARDUEL [INSTALL_DATA_DIR]"
    STARDUEL=$2 INSTALL_DATA=${3:-}
    DATA=$work/empty
    mkdir -p "$DATA"
    test_no_display
    test_help
    test_bad_options
    test_good_options
    test_folders
    ;;
  installed)
    [ $# -eq 4 ] || fail "usage: $0 installed STARDUEL HEADLESS DATA_DIR"
    STARDUEL=$2 HEADLESS=$3 DATA=$4
    [ -d "$DATA" ] || fail "no data folder $DATA"
    test_installed
    ;;
  xvfb)
    [ $# -eq 5 ] || [ $# -eq 6 ] ||
      fail "usage: $0 xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]"
    STARDUEL=$2 HEADLESS=$3 DATA=$4 CLOSE_WINDOW=$5 SHOTS=${6:-}
    [ -d "$DATA" ] || fail "no data folder $DATA"
    [ -x "$CLOSE_WINDOW" ] || skip "the close_window helper was not built"
    if [ -n "$SHOTS" ]; then
      mkdir -p "$SHOTS" || fail "cannot create $SHOTS"
      rm -f "$SHOTS"/failed-*.png
    fi
    test_xvfb
    ;;
  wm)
    [ $# -eq 5 ] || fail "usage: $0 wm STARDUEL HEADLESS DATA_DIR TAKE_FOCUS"
    STARDUEL=$2 HEADLESS=$3 DATA=$4 TAKE_FOCUS=$5
    [ -d "$DATA" ] || fail "no data folder $DATA"
    [ -x "$TAKE_FOCUS" ] || skip "the take_focus helper was not built"
    test_wm
    ;;
  *) fail "usage: $0 no-display|xvfb|wm ..." ;;
esac
echo "passed"
