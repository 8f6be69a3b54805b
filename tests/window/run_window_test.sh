#!/bin/bash
# Runs the real windowed game.
#
#   run_window_test.sh no-display STARDUEL
#       Without any display the game prints one line and exits nonzero.
#   run_window_test.sh xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW
#       Under a virtual X server, from a copy of the data folder: the game
#       ends with exit 0 and the same SHIPS.LOG the headless runner writes.
#       While the game stays up on its own (a menu waits for the player) the
#       test also takes a screenshot, saves one with F12, closes the window
#       the way a window manager does, and in further runs ends it with
#       SIGTERM and SIGINT; each must leave by the normal shut-down.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u

readonly kWait=20  # seconds any one step may take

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
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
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

# wait_window: true once the game's window is shown and the game is still
# running a second later, with its id in window; false when the game ended
# by itself first.
wait_window() {
  local deadline=$((SECONDS + kWait))
  window=""
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && fail "no window appeared within $kWait s"
    window=$(xdotool search --onlyvisible --name '^Starduel$' 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
      sleep 1
      kill -0 "$game_pid" 2>/dev/null && return 0
      return 1
    fi
    sleep 0.1
  done
  return 1
}

# expect_clean_end DIR HOW REFERENCE: exit 0 and the log the headless runner
# wrote for the same ending (the file REFERENCE).
expect_clean_end() {
  local dir=$1 how=$2 reference=$3
  [ "$game_status" -eq 0 ] || {
    cat "$dir.err"
    fail "$how: exit status $game_status, expected 0"
  }
  [ -f "$dir/SHIPS.LOG" ] || fail "$how: no SHIPS.LOG"
  cmp -s "$dir/SHIPS.LOG" "$reference" || {
    echo "log:"
    od -c "$dir/SHIPS.LOG" | head -n 20
    echo "expected:"
    od -c "$reference" | head -n 20
    fail "$how: SHIPS.LOG is not complete"
  }
  echo "ok: $how: exit 0, complete log"
}

# new_run NAME: a fresh copy of the data folder, in run_dir.
new_run() {
  run_dir="$work/$1"
  if ! mkdir -p "$run_dir" || ! cp -R "$DATA/." "$run_dir/"; then
    fail "cannot copy the data folder"
  fi
}

# reference_log NAME [SCRIPT-LINE]: the log the headless runner writes on a
# copy of the data, ended by the script line if one is given, in reference.
reference_log() {
  new_run "$1"
  local args=(--data "$run_dir" --frames 100000)
  if [ $# -ge 2 ]; then
    echo "$2" >"$work/$1.script"
    args+=(--script "$work/$1.script")
  fi
  timeout "$kWait" "$HEADLESS" "${args[@]}" >/dev/null 2>&1
  local status=$?
  [ "$status" -eq 0 ] || fail "the headless runner ended with $status for the reference log"
  reference="$run_dir/SHIPS.LOG"
  grep -q $'^VGA_INIT : ok\r$' "$reference" || fail "the reference log lacks VGA_INIT : ok"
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
  for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -x "$CLOSE_WINDOW" ] || skip "the close_window helper was not built"
  # Xvfb writes its display number to the descriptor once it accepts clients.
  Xvfb -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local deadline=$((SECONDS + kWait))
  until [ -s "$work/display" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || {
      cat "$work/xvfb.log"
      fail "Xvfb did not start"
    }
    [ "$SECONDS" -ge "$deadline" ] && fail "Xvfb did not start within $kWait s"
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# The screen shows the game's picture: not all black.
check_screenshot() {
  local shot="$work/root.png"
  timeout "$kWait" import -window root "$shot" || fail "import could not take a screenshot"
  local lit
  lit=$(convert "$shot" -colorspace Gray -format '%[fx:maxima>0]' info:)
  [ "$lit" = 1 ] || fail "the screenshot is all black"
  echo "ok: screenshot of the running game"
}

# F12 writes the picture into the current folder at 320 by 200.
check_f12() {
  local dir=$1
  xdotool key --window "$window" F12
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

test_xvfb() {
  start_xvfb
  new_run close
  local dir=$run_dir
  start_game "$dir"
  if ! wait_window; then
    wait_game
    reference_log natural
    expect_clean_end "$dir" "ended by itself" "$reference"
    echo "SKIP: the game ends by itself (no menu waits yet): closing the window and"
    echo "      ending it with SIGTERM and SIGINT are not exercised"
    return 0
  fi
  reference_log quitting "1 quit"
  local quitting=$reference
  check_screenshot
  check_f12 "$dir"
  "$CLOSE_WINDOW" "$window" || fail "could not ask the window to close"
  wait_game
  expect_clean_end "$dir" "window closed" "$quitting"
  for signal in TERM INT; do
    new_run "sig$signal"
    dir=$run_dir
    start_game "$dir"
    wait_window || fail "SIG$signal run: the game ended before the signal"
    kill -s "$signal" "$game_pid"
    wait_game
    expect_clean_end "$dir" "SIG$signal" "$quitting"
  done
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
    [ $# -eq 5 ] || fail "usage: $0 xvfb STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW"
    STARDUEL=$2 HEADLESS=$3 DATA=$4 CLOSE_WINDOW=$5
    [ -d "$DATA" ] || fail "no data folder $DATA"
    test_xvfb
    ;;
  *) fail "usage: $0 no-display|xvfb ..." ;;
esac
echo "passed"
