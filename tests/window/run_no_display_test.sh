#!/bin/bash
# Runs the real windowed game without any display.
#
#   run_no_display_test.sh STARDUEL [INSTALL_DATA_DIR]
#
# Without any display the game prints one line and exits nonzero. The
# command line is read before any display is sought: --help prints the
# usage and exits 0; an unknown option or a bad value prints one line naming
# it and the usage on standard error and exits 2. The folder it runs in is
# chosen before that too: a --data folder that cannot be entered, no data
# folder beside the program (nor in INSTALL_DATA_DIR, the configured install
# folder) and a user's folder that cannot be made each end it with 1 and one
# line saying so; without --data it makes the user's folder in
# XDG_DATA_HOME, or in ~/.local/share when that is not absolute.
#
# Exit status 0 passed, 1 failed.
set -u
# shellcheck source=SCRIPTDIR/game.sh
source "$(dirname "$0")/game.sh"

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
  game_dir=$dir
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
    --no-grab "--computer WHO" "--level N" --pilot-seed "--record FILE" --no-record --help; do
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
    "--computer 3|starduel: bad value for --computer: 3"
    "--computer=Both|starduel: bad value for --computer: Both"
    "--computer|starduel: --computer needs a value"
    "--level 0|starduel: bad value for --level: 0"
    "--level 4|starduel: bad value for --level: 4"
    "--level 2,|starduel: bad value for --level: 2,"
    "--level 1,2,3|starduel: bad value for --level: 1,2,3"
    "--pilot-seed -1|starduel: bad value for --pilot-seed: -1"
    "--pilot-seed 18446744073709551616|starduel: bad value for --pilot-seed: 18446744073709551616"
    "--computer 2 --pilot-seed|starduel: --pilot-seed needs a value"
    "--record|starduel: --record needs a file"
    "--record=|starduel: --record needs a file"
    "--no-record --record x.replay|starduel: --record and --no-record exclude each other"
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
    "--speed unlimited --fullscreen --no-grab" "--computer 1 --level 3" \
    "--computer=both --level=1,3 --pilot-seed=18446744073709551615" "--level 2 --pilot-seed 0"; do
    # shellcheck disable=SC2086  # the arguments are words
    run_without_display good $args
    expect_no_display "'$args'"
    rm -rf "$run_dir" "$run_dir.out" "$run_dir.err"
  done
  echo "ok: good options, --speed 1 and 100000 and the pilots' among them, reach the search for a display"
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
    rm -rf "${work:?}/home" "$work/data home"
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

[ $# -eq 1 ] || [ $# -eq 2 ] || fail "usage: $0 STARDUEL [INSTALL_DATA_DIR]"
STARDUEL=$1 INSTALL_DATA=${2:-}
start_work starduel-window
DATA=$work/empty
mkdir -p "$DATA"
test_no_display
test_help
test_bad_options
test_good_options
test_folders
echo "passed"
