#!/bin/bash
# A replay played in the real window under a virtual X server, driven with
# xdotool's keys: the runner records a run of two computer pilots' matches
# with the hash of every frame; `starduel --replay` plays it with
# --playback-log, and every frame it shows must have the runner's hash. Then
# the playback keys: End, Home, Pause, a step on and back, the next and the
# previous match, as fast as it goes to the end, Esc. A replay that differs
# stops at its frame; one that cannot play is refused with status 5. Last,
# the time to jump to the end of a ten-minute replay, and the replay corpus:
# each replay checked through and its last frame as expected.
#
#   run_playback_test.sh STARDUEL HEADLESS DATA_DIR CORPUS_DIR
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/playback.sh
source "$(dirname "$0")/playback.sh"

readonly kFrames=8000 # the run recorded: about two minutes

# record NAME FRAMES: the runner's replay of two computers flying quick
# matches (Enter on the title every 2500 frames), in work/NAME.replay, and
# the hash of each frame in work/NAME.hashes.
record() {
  local name=$1 frames=$2 f
  for ((f = 5; f < frames; f += 2500)); do echo "$f tap Enter"; done >"$work/$name.script"
  "$HEADLESS" --data "$DATA" --computer both --level 3,1 --script "$work/$name.script" \
    --frames "$frames" --record "$work/$name.replay" --hashes "$work/$name.hashes" \
    >/dev/null 2>&1
  [ $? -eq 3 ] || fail "$name: the runner did not record $frames frames"
}

# The engine's processes end with the window.
no_engine_left() {
  sleep 0.5
  ! pgrep -f -- "--replay $work/" >/dev/null || fail "$1: engine processes outlived the window"
}

[ $# -eq 4 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR CORPUS_DIR"
STARDUEL=$1 HEADLESS=$2 DATA=$3 CORPUS=$4
[ -d "$DATA" ] || fail "no data folder $DATA"
start_work starduel-playback
start_xvfb
record run "$kFrames"
mapfile -t matches < <(sed -n 's/^# match \([0-9]*\) .*/\1/p' "$work/run.replay")
[ "${#matches[@]}" -ge 2 ] || fail "the recorded run has ${#matches[@]} matches, expected two"
first=${matches[0]} second=${matches[1]}

play "$work/run.replay"
# Frames the window had no time for are not shown: any frame from 70 on.
wait_log '^shown ([7-9][0-9]|[0-9]{3,}) ' "playing at the recorded pace"
wait_log "^checked $kFrames " "checking the whole replay"
key End "End" "^seek $kFrames "
key Home "Home" '^seek 1 '
# The end paused the playback, and a jump keeps it so: Pause plays on.
key space "playing on from the start" '^shown ([3-9][0-9]|[0-9]{3,}) '
press space
sleep 0.3
paused_at=$(last_shown)
sleep 0.5
[ "$(last_shown)" = "$paused_at" ] || fail "Pause: frames went on from $paused_at to $(last_shown)"
key Right "a step" "^shown $((paused_at + 1)) "
key Left "a step back" "^seek $paused_at "
key n "the next match" "^seek $first "
key n "the match after" "^seek $second "
key p "back from a match's start" "^seek $first "
echo "ok: End, Home, Pause, a step on and back, next and previous match"
press space
press Up
press Up
press Up
key Up "as fast as it goes" "^shown $kFrames "
compare_hashes "$work/run.hashes"
leave
wait_game
[ "$game_status" -eq 0 ] || fail "Esc: exit status $game_status: $(cat "$game_dir.err")"
no_engine_left "Esc"

# A state hash changed: the playback stops at that frame and says so.
sed 's/^# state 500 .*/# state 500 0000000000000000/' "$work/run.replay" >"$work/differs.replay"
play "$work/differs.replay"
key End "a jump past the difference" '^shown 500 '
sleep 0.5
[ "$(last_shown)" = 500 ] || fail "a difference at 500: the playback went on to $(last_shown)"
leave
wait_game
[ "$game_status" -eq 5 ] || fail "a difference: exit status $game_status, expected 5"
grep -q 'differs at frame 500' "$game_dir.err" || fail "a difference: $(cat "$game_dir.err")"
echo "ok: a replay that differs stops at its frame, status 5"

# Replays that cannot play: refused before any window opens.
refused() {
  new_run refused
  start_game "$run_dir" --replay "$1"
  wait_game
  [ "$game_status" -eq 5 ] || fail "$2: exit status $game_status, expected 5"
  grep -q "$3" "$game_dir.err" || fail "$2: the message is '$(cat "$game_dir.err")'"
}
sed 's/^# data WEAPONS.INI .*/# data WEAPONS.INI 0000000000000000/' "$work/run.replay" \
  >"$work/data.replay"
refused "$work/data.replay" "another WEAPONS.INI" "WEAPONS.INI"
head -c 5000 /dev/urandom >"$work/garbage.replay"
refused "$work/garbage.replay" "garbage" "not a replay"
head -c 100000 "$work/run.replay" >"$work/cut.replay"
refused "$work/cut.replay" "a replay cut short" "cannot play"
echo "ok: replays that cannot play are refused with status 5"

# The jump to the end of a ten-minute replay, once it is checked.
record long 42000
play "$work/long.replay"
wait_log "^checked 42000 " "checking the ten-minute replay"
key End "End of the ten-minute replay" '^seek 42000 '
echo "figure: the whole ten-minute replay checked in ${line#checked 42000 } ms"
key Home "Home of the ten-minute replay" '^seek 1 '
echo "figure: jumps in a ten-minute replay: to the end $(seek_time 42000) us," \
  "to the start $(seek_time 1) us"
leave
wait_game
no_engine_left "the ten-minute replay"

# The corpus: every replay checked to its end, its last frame the expected one.
corpus=0
while read -r name end _ picture; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  plays_through "$CORPUS/$name.replay" "$end" "$picture" "$name"
  corpus=$((corpus + 1))
done <"$CORPUS/expected.txt"
[ "$corpus" -gt 0 ] || fail "no replay in $CORPUS/expected.txt"
echo "ok: the $corpus replays of the corpus play through in the window"
echo "passed"
