# shellcheck shell=bash disable=SC2034  # the variables are read by the scripts that source this
# The game's screens as the window tests recognise them in screenshots, and
# the headless runner's frames they are compared with; sourced. The script
# sets HEADLESS (the runner) besides what game.sh needs.
#
# shellcheck source=SCRIPTDIR/pictures.sh
source "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"

# start_xvfb: the X server for a test, which is skipped without the tools.
start_xvfb() {
  need Xvfb xdotool import convert identify
  start_x
  echo "ok: Xvfb on $DISPLAY (attempt $xvfb_attempt)"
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

# ---- screens ------------------------------------------------------------------

# The title menu, its items left out: the highlight moves between visits.
title_shown() { shows "$1" "$ref_title" "92,70 212,115"; }

# The weapon selection, with the pilot's name in its first line.
selection_shown() { shows "$1" "$ref_selection" && shows_text "$1" "$ref_selection" "0,0 120,5"; }

# A match in its first frames: both ships where the match starts them, and
# no name box nor menu across the middle.
readonly kFirstShipStart="50,92 65,107" kSecondShipStart="150,92 165,107"
match_started() {
  lit_within "$1" "first ship" "$kFirstShipStart" 40 - "second ship" "$kSecondShipStart" 40 - \
    middle "56,71 254,80" 0 20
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
  lit_within "$1" "first ship" "$kFirstShip" 40 - "second ship" "$kSecondShip" 40 - \
    "first ship's shots" "$kFirstShots" 10 - "second ship's shots" "$kSecondShots" 8 -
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

# ---- reference frames from the headless runner ------------------------------------

# headless_frame NAME FRAME SCRIPT [ARG...]: runs the headless runner with the
# script (and the arguments) on a copy of the data up to presented frame
# FRAME, kept as reference.
headless_frame() {
  local name=$1 frame=$2 script=$3
  shift 3
  new_run "ref-$name"
  printf '%s\n' "$script" >"$work/ref-$name.script"
  timeout "$kWait" "$HEADLESS" --data "$run_dir" --script "$work/ref-$name.script" \
    --frames "$frame" --dump "$work/ref-$name.frames" --dump-frames "$frame" "$@" >/dev/null 2>&1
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
