# shellcheck shell=bash
# Screenshots of the game's window and their comparisons; sourced.
#
# Places on the 320 by 200 picture are given as "x0,y0 x1,y1", both corners
# included. A screenshot of the window is compared as its 320 by 200
# sample: one window pixel from the inside of every game pixel.
#
# shellcheck source=SCRIPTDIR/game.sh
source "$(dirname "${BASH_SOURCE[0]}")/game.sh"

readonly kTolerance=640 # pixels that may differ in a whole picture (1%: the stars move)

SHOTS="" # when set, the folder the kept screenshots and those of failed waits go to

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

# number TEXT: TEXT if it is a count, else "unmeasured", which no numeric
# test accepts: a picture that could not be measured meets no bound, the
# lower ones included.
number() {
  if [[ "$1" =~ ^[0-9]+$ ]]; then echo "$1"; else echo unmeasured; fi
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

# lit_within PICTURE [NAME RECT LOW HIGH]...: each place has LOW to HIGH
# lit pixels (HIGH "-": no bound); why names every count.
lit_within() {
  local picture=$1 status=0 count
  shift
  why="lit pixels:"
  while [ $# -ge 4 ]; do
    count=$(lit "$picture" "$2")
    why+=" $1 $count,"
    [ "$count" -ge "$3" ] 2>/dev/null && { [ "$4" = - ] || [ "$count" -le "$4" ]; } || status=1
    shift 4
  done
  why=${why%,}
  return "$status"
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
