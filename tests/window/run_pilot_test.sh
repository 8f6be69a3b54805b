#!/bin/bash
# Runs the real window with the computer pilots under a virtual X server.
#
#   run_pilot_test.sh STARDUEL HEADLESS DATA_DIR [SHOTS_DIR]
#
# - --computer 2, played from the keyboard with xdotool: the human chooses
#   the quick match and types a name, the computer types COMPUTER in its own
#   box (both names as the headless runner's frame shows them), and while the
#   human holds Down and Right the computer's ship moves and fires by itself;
#   Esc back to the title menu, EXIT.
# - --computer both: the human chooses the quick match, the two computers
#   play it to its end and leave it for the title menu by themselves a few
#   seconds later; EXIT.
#
# Each run must end with exit 0 and a complete SHIPS.LOG, and print the
# pilots' options on standard output: a seed drawn, or the one given. The
# screenshots of the match and of its end are saved into SHOTS_DIR when it is
# given.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "$0")/screens.sh"

readonly kNames="0,192 80,199" kComputerName="255,192 319,199"
readonly kResult="90,90 230,100" # the result of a match, across the middle
readonly kMatchLimit=100         # seconds two computers may take to end a match

# ship_box SAMPLE SIDE: the place of the first (0) or the second (1) ship,
# "x0,y0 x1,y1", or nothing when none is seen. Each ship keeps to its side
# of the field: the first to x 0 to 140, the second to 141 to 319. Only what
# is lit in a whole 3 by 3 square is counted: the ships, not the stars, the
# shots or the debris.
ship_box() {
  local x=$((141 * $2)) width=$((141 + 38 * $2)) box w h bx by
  box=$(timeout "$kTool" convert "$1" -crop "${width}x164+$x+24" +repage -colorspace Gray \
    -threshold 10% -morphology Erode Square:1 -format '%@' info: 2>/dev/null)
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  [ "$w" -gt 1 ] && [ "$h" -gt 1 ] || return 0
  echo "$((x + bx)),$((24 + by)) $((x + bx + w - 1)),$((24 + by + h - 1))"
}

# around RECT: the place with 5 pixels more on every side (a ship's shield).
around() {
  local x0 y0 x1 y1
  IFS=', ' read -r x0 y0 x1 y1 <<<"$1"
  echo "$((x0 - 5)),$((y0 - 5)) $((x1 + 5)),$((y1 + 5))"
}

# shot_pixels SAMPLE [RECT...]: the pixels of the field in horizontal runs of
# four or more lit ones (shots; a star is a single pixel), not counting the
# places given.
shot_pixels() {
  local sample=$1 rect
  shift
  local mask=(-fill black -draw "rectangle 0,0 319,23" -draw "rectangle 0,188 319,199")
  for rect in "$@"; do mask+=(-draw "rectangle $rect"); done
  number "$(timeout "$kTool" convert "$sample" "${mask[@]}" -colorspace Gray -threshold 10% \
    -morphology Erode Rectangle:4x1 -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
}

# expect_pilots_said DIR PATTERN: the run's standard output has the pilots'
# line, which matches the extended regular expression PATTERN.
expect_pilots_said() {
  grep -Eqx "$2" "$1.out" || fail "the pilots' line: expected '$2', standard output: $(cat "$1.out")"
  echo "ok: standard output says '$(grep -E '^starduel: computer' "$1.out")'"
}

# runner_frame_when SCRIPT WHAT ARGS...: the first frame at which the headless
# runner's run of SCRIPT shows WHAT ("match": the match has begun; "end": a
# ship is destroyed), so that the reference frames follow the pilots'
# flying rather than fixed numbers.
runner_frame_when() {
  local script=$1 what=$2 frame
  shift 2
  new_run "when-$what"
  printf '%s\n' "$script" >"$work/when-$what.script"
  timeout "$kWait" "$HEADLESS" --data "$run_dir" --script "$work/when-$what.script" \
    --frames 9000 --state "$work/when-$what.state" "$@" >/dev/null 2>&1
  frame=$(python3 - "$work/when-$what.state" "$what" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    state = json.loads(line)
    players = state["players"]
    if (sys.argv[2] == "match" and state["kbdInstalled"]) or \
       (sys.argv[2] == "end" and any(p["destroyed"] for p in players)):
        print(state["frame"])
        break
PY
  )
  if [ -z "$frame" ]; then
    echo "FAIL: the headless runner never showed the $what of: $script" >&2
    return 1
  fi
  echo "$frame"
}

# names_shown SAMPLE REF: a match, with the pilots' names of the reference
# frame on the status lines. (Not the ships' start: a computer leaves it
# within a few frames, quicker than a loaded machine takes a screenshot.)
names_shown() { shows_text "$1" "$2" "$kNames" "$kComputerName"; }

# choose_exit: EXIT, the last item, from the title menu with its first
# item chosen.
choose_exit() { keys Down Down Down Down Down Return; }

test_against_keyboard() {
  new_run against
  local dir=$run_dir
  start_game "$dir" --computer 2
  wait_window
  wait_for against-title "the title menu" shows "$ref_title"
  keys Return
  enter_name 6 ace
  wait_for against-start "the quick match, with both names" names_shown "$ref_names"
  echo "ok: the human typed ace, the computer COMPUTER in its own box"

  # Down and Right take the first ship into its corner; it does not fire,
  # so every shot in the field is the computer's.
  hold Down Right
  local boxes=() shots=0 deadline=$((SECONDS + kWait)) first second count
  until [ "${#boxes[@]}" -ge 2 ] && [ "$shots" -gt 0 ]; do
    alive "the match against the computer"
    [ "$SECONDS" -ge "$deadline" ] &&
      fail "the computer's ship: places '${boxes[*]}', $shots shot pixels in $kWait s"
    snap against-match || continue
    first=$(ship_box "$work/against-match.s.png" 0)
    second=$(ship_box "$work/against-match.s.png" 1)
    [ -n "$second" ] || continue
    [[ " ${boxes[*]} " == *" [$second] "* ]] || boxes+=("[$second]")
    local masks=("$(around "$second")")
    [ -z "$first" ] || masks+=("$(around "$first")")
    count=$(shot_pixels "$work/against-match.s.png" "${masks[@]}")
    [ "$count" -gt "$shots" ] 2>/dev/null && shots=$count && keep_shot against-match window-computer.png
    sleep 0.2
  done
  echo "ok: the computer's ship moved (${boxes[*]}) and fired ($shots shot pixels) by itself"
  release_keys
  press_esc
  wait_for against-title-2 "the title menu after the match" title_shown
  choose_exit
  wait_game
  expect_clean_end "$dir" "a match against the computer, to EXIT" 2
  expect_pilots_said "$dir" 'starduel: computer 2, level 2, seed [0-9]+'
}

test_two_computers() {
  new_run computers
  local dir=$run_dir
  start_game "$dir" --computer both --level 1 --pilot-seed 7
  wait_window
  wait_for computers-title "the title menu" shows "$ref_title"
  keys Return
  wait_for computers-start "the quick match, with both names" names_shown "$ref_computers"
  echo "ok: both computers typed their names"

  # The end: the result across the middle, then the title menu by itself.
  local deadline=$((SECONDS + kMatchLimit)) ended_at
  until snap computers-end && shows_text "$work/computers-end.s.png" "$ref_result" "$kResult"; do
    alive "the match of two computers"
    [ "$SECONDS" -ge "$deadline" ] && fail "the match of two computers did not end in $kMatchLimit s"
    sleep 0.1
  done
  ended_at=$(now_ms)
  keep_shot computers-end window-computers-end.png
  echo "ok: the match of two computers ended"
  wait_for computers-title-2 "the title menu after the match" title_shown
  local after=$(($(now_ms) - ended_at))
  # They wait about 3 s; seen within a screenshot or two of the end.
  [ "$after" -ge 2000 ] || fail "the computers left the match $after ms after its end"
  echo "ok: the computers left the finished match by themselves, $after ms after its end"
  choose_exit
  wait_game
  expect_clean_end "$dir" "a match of two computers, to EXIT" 2
  expect_pilots_said "$dir" 'starduel: computer both, level 1, seed 7'
}

[ $# -eq 3 ] || [ $# -eq 4 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR [SHOTS_DIR]"
STARDUEL=$1 HEADLESS=$2 DATA=$3 SHOTS=${4:-}
[ -d "$DATA" ] || fail "no data folder $DATA"
if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS" || fail "cannot create $SHOTS"
fi
start_work starduel-pilot
start_xvfb
headless_frame title 1 ""
ref_title=$reference
# The names just after the match has started, before any hit can erase one.
readonly kNamesScript='2 tap Enter
10 type \b\b\b\b\b\bace\n'
readonly kComputers=(--computer both --level 1 --pilot-seed 7 --frame-us 14268)
start=$(runner_frame_when "$kNamesScript" match --computer 2 --pilot-seed 1) || exit 1
headless_frame names $((start + 2)) "$kNamesScript" --computer 2 --pilot-seed 1
ref_names=$reference
start=$(runner_frame_when '5 tap Enter' match "${kComputers[@]}") || exit 1
headless_frame computers $((start + 2)) '5 tap Enter' "${kComputers[@]}"
ref_computers=$reference
end=$(runner_frame_when '5 tap Enter' end "${kComputers[@]}") || exit 1
headless_frame result $((end + 30)) '5 tap Enter' "${kComputers[@]}"
ref_result=$reference
test_against_keyboard
test_two_computers
echo "passed"
