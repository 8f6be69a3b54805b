# shellcheck shell=bash
# Starting the real game, waiting for its window and its end; sourced. The
# script sets STARDUEL (the program) and DATA (the data folder the runs copy)
# and calls start_work first.
#
# shellcheck source=SCRIPTDIR/x.sh
source "$(dirname "${BASH_SOURCE[0]}")/x.sh"

game_pid=""
game_dir=""     # the folder of the last game started: its output in .out and .err
helper_pids=()  # the names of variables holding other processes to end on exit
frame_times=""  # when set, the file the game records its frame times in
with_data=1     # start_game runs the game with --data in its folder
game_data_home=""  # the game's XDG_DATA_HOME (its replays go there); empty: $work/xdg

# start_work PREFIX: a fresh temporary folder in work, removed on exit.
start_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || fail "no temporary folder"
  trap cleanup EXIT
}

# end_process NAME [SIGNAL]: ends the process whose id the variable NAME
# holds (with SIGKILL by default) and empties the variable.
end_process() {
  local pid=${!1}
  [ -n "$pid" ] || return 0
  kill -s "${2:-KILL}" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  printf -v "$1" '%s' ""
}

# Held keys go up first, then the game and the other processes end, then
# the X server.
cleanup() {
  release_keys
  local name
  for name in game_pid "${helper_pids[@]}"; do end_process "$name"; done
  xvfb_stop
  rm -rf "$work"
}

# new_run NAME: a fresh copy of the data folder, in run_dir.
new_run() {
  run_dir="$work/$1"
  rm -rf "$run_dir"
  if ! mkdir -p "$run_dir" || ! cp -R "$DATA/." "$run_dir/"; then
    fail "cannot copy the data folder"
  fi
}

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
    export XDG_DATA_HOME="${game_data_home:-$work/xdg}"
    exec "$STARDUEL" "$@" >"$dir.out" 2>"$dir.err"
  ) &
  game_pid=$!
  game_dir=$dir
}

# wait_game [SECONDS [WHAT]]: waits for the game to end and sets
# game_status; a game that does not end within SECONDS (kWait) is killed,
# its output shown, and the test fails ("did not WHAT", default "end").
# shellcheck disable=SC2120  # most callers take the defaults
wait_game() {
  local limit=${1:-$kWait} what=${2:-end}
  local deadline=$((SECONDS + limit))
  while kill -0 "$game_pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      end_process game_pid
      {
        echo "standard output:"
        cat "$game_dir.out"
        echo "standard error:"
        cat "$game_dir.err"
      } >&2
      fail "the game did not $what within $limit s"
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
  cat "$game_dir.err" >&2
  fail "$1: the game ended by itself with status $game_status"
}

# wait_window [PATTERN]: waits until the game's window is shown, a window
# whose name matches the regular expression PATTERN (^Starduel$), its id in
# window, and gives it the keyboard focus.
# shellcheck disable=SC2120  # most callers take the default
wait_window() {
  local pattern=${1:-^Starduel$} deadline=$((SECONDS + kWait))
  window=""
  until [ -n "$window" ]; do
    alive "the window"
    [ "$SECONDS" -ge "$deadline" ] && fail "no window appeared within $kWait s"
    window=$(timeout "$kTool" xdotool search --onlyvisible --name "$pattern" 2>/dev/null |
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
