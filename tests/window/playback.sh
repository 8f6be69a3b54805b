# shellcheck shell=bash
# Playing a replay in the window (starduel --replay) and reading its
# --playback-log; sourced. The script sets what screens.sh needs.
#
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "${BASH_SOURCE[0]}")/screens.sh"

# play REPLAY [ARG...]: the replay in the window, its log in work/log.
play() {
  new_run play
  rm -f "$work/log"
  start_game "$run_dir" --replay "$1" --playback-log "$work/log" "${@:2}"
  wait_window '^Starduel replay'
}

# log_failure WHAT: fails, with the end of the playback's log and what the
# game said.
log_failure() {
  echo "the playback's log ends:" >&2
  tail -n 5 "$work/log" >&2
  echo "the game said:" >&2
  cat "$game_dir.err" >&2
  fail "$1"
}

# wait_log PATTERN WHAT: waits until a line of the log matches the extended
# regular expression; the last such line is then in line.
wait_log() {
  local deadline=$((SECONDS + kWait))
  until line=$(grep -E "$1" "$work/log" 2>/dev/null | tail -n 1) && [ -n "$line" ]; do
    alive "$2"
    [ "$SECONDS" -ge "$deadline" ] && log_failure "$2: no '$1' in the playback's log after $kWait s"
    sleep 0.05
  done
}

# key KEY WHAT SEEN: presses the key, then waits for the log line SEEN (a
# pattern) it must bring, written after the key.
key() {
  local before
  before=$(wc -l <"$work/log")
  timeout "$kTool" xdotool key --window "$window" "$1" || fail "xdotool could not press $1"
  local deadline=$((SECONDS + kWait))
  until tail -n +"$((before + 1))" "$work/log" | grep -qE "$3"; do
    alive "$2"
    [ "$SECONDS" -ge "$deadline" ] && log_failure "$2: no '$3' in the log after $1"
    sleep 0.05
  done
}

# press KEY: presses the key and goes on.
press() {
  alive "$1"
  timeout "$kTool" xdotool key --window "$window" "$1" || fail "xdotool could not press $1"
}

# leave: Esc; the window may be gone before the key's release is sent.
leave() { timeout "$kTool" xdotool key --window "$window" Escape 2>/dev/null; }

# seek_time FRAME: how long the last jump to the frame took, in us.
seek_time() { grep "^seek $1 " "$work/log" | tail -n 1 | cut -d' ' -f3; }

# last_shown: the frame shown last.
last_shown() { grep '^shown ' "$work/log" | tail -n 1 | cut -d' ' -f2; }

# compare_hashes HASHES: every frame the window showed has the hash the
# runner gave that frame in HASHES (its --hashes output).
compare_hashes() {
  local wrong
  wrong=$(awk 'NR == FNR { hash[$1] = $2; next }
               $1 == "shown" && hash[$2] != $3 { print $2; exit }' "$1" "$work/log")
  [ -z "$wrong" ] || fail "frame $wrong shown with another picture than the runner's"
  echo "ok: $(grep -c '^shown ' "$work/log") frames shown, each with the runner's picture"
}

# plays_through REPLAY END PICTURE WHAT: the replay in the window, checked
# through to its end frame END, whose picture has the hash PICTURE, and
# left with Esc and status 0.
plays_through() {
  play "$1"
  key End "$4: End" "^shown $2 $3"
  wait_log "^checked $2 " "$4: checking it through"
  leave
  wait_game
  [ "$game_status" -eq 0 ] || fail "$4: exit status $game_status: $(cat "$game_dir.err")"
}
