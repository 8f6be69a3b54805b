# shellcheck shell=bash disable=SC2034  # the variables are read by the scripts that source this
# Two windows playing one online run: the host's and the guest's, each on
# a virtual X server of its own, so that each has the keyboard focus of its
# server and xdotool's keys (real XTEST events) reach it alone; sourced. The
# script sets STARDUEL, HEADLESS and DATA and calls start_work first.
#
# The helpers of game.sh, x.sh and pictures.sh work on one game at a time:
# `at SIDE` points them at the host's or the guest's (its X server, its
# window, its process and folder).
#
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "${BASH_SOURCE[0]}")/screens.sh"

declare -A x_pid=() x_display=() side_pid=() side_dir=() side_window=() side_status=()
port=""

# The online note over the top of the picture: an opaque strip 24 window
# rows high at 640 by 480 (10 game rows), left out with a margin where a
# screen is compared.
readonly kStrip="0,0 319,13"

# Two windows, their X servers and anything else started go on exit.
cleanup() {
  local name
  for name in host guest; do
    [ -n "${side_pid[$name]:-}" ] || continue
    kill -KILL "${side_pid[$name]}" 2>/dev/null
    wait "${side_pid[$name]}" 2>/dev/null
  done
  for name in "${helper_pids[@]}"; do end_process "$name"; done
  for name in host guest; do
    [ -n "${x_pid[$name]:-}" ] || continue
    xvfb_pid=${x_pid[$name]}
    xvfb_stop
  done
  rm -rf "$work"
}

# start_servers: an X server for each side.
start_servers() {
  local name
  for name in host guest; do
    start_xvfb
    x_pid[$name]=$xvfb_pid
    x_display[$name]=$DISPLAY
    xvfb_pid=""
  done
}

# at SIDE: the helpers work on the side's X server, window and game.
at() {
  export DISPLAY=${x_display[$1]}
  window=${side_window[$1]:-}
  game_pid=${side_pid[$1]:-}
  game_dir=${side_dir[$1]:-}
}

# free_port: a UDP port nothing on 127.0.0.1 listens at, in port.
free_port() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    command -v ss >/dev/null || return 0
    [ -z "$(ss -Hlun "sport = :$port" 2>/dev/null)" ] && return 0
  done
  fail "no free UDP port found"
}

# start_side SIDE NAME [ARG...]: the side's window (--host on port or
# --join 127.0.0.1:port) from a fresh copy of the data, recording into
# work/NAME-SIDE.replay, with an XDG_DATA_HOME of its own.
start_side() {
  local name=$1 run=$2
  shift 2
  at "$name"
  new_run "$run-$name"
  local online=(--host "$port")
  [ "$name" = guest ] && online=(--join "127.0.0.1:$port")
  game_data_home=$work/$run-$name-xdg
  start_game "$run_dir" "${online[@]}" --record "$work/$run-$name.replay" "$@"
  game_data_home=""
  side_pid[$name]=$game_pid
  side_dir[$name]=$run_dir
}

# start_both NAME [ARG...]: a free port, the host and the guest started on
# it, and each window found and focused on its server.
start_both() {
  free_port
  start_side host "$@"
  start_side guest "$@"
  local name
  for name in host guest; do
    at "$name"
    wait_window '^Starduel \(online'
    side_window[$name]=$window
  done
}

# end_side SIDE [SECONDS [WHAT]]: waits for the side's game to end; its
# status in side_status.
# shellcheck disable=SC2120  # most callers take the defaults
end_side() {
  at "$1"
  wait_game "${2:-$kWait}" "${3:-end}"
  side_status[$1]=$game_status
  side_pid[$1]=""
}

# plays_clean REPLAY WHAT: the replay has an end line and plays in the
# runner from a fresh copy of the data with status 0.
plays_clean() {
  local replay=$1 what=$2 out
  grep -q '^# end [0-9]*$' "$replay" || fail "$what: the replay $replay has no end line"
  new_run runner
  out=$(timeout "$kWait" "$HEADLESS" --data "$run_dir" --script "$replay" 2>&1) ||
    fail "$what: the runner's replay ended with status $?: $out"
  echo "ok: $what: the replay plays in the runner with status 0 to its end line"
}

# side_err SIDE: what the side's game said on standard error.
side_err() { cat "${side_dir[$1]}.err" 2>/dev/null; }

# ---- screens, with the note strip left out -----------------------------------------

# The title menu, its items and the strip left out.
online_title_shown() { shows "$1" "$ref_title" "92,70 212,115" "$kStrip"; }

# The title menu with the highlight where the reference has it: the items'
# white text to the pixel.
highlight_as() { online_title_shown "$1" && shows_text "$1" "$ref_title" "92,70 212,115"; }

# name_box_shown SAMPLE REF: the name box whose heading ("Enter Player N
# Name") the reference frame shows.
readonly kNameHeading="42,57 181,68"
name_box_shown() {
  local differ
  differ=$(number "$(timeout "$kTool" convert "$1" "$2" -crop "$(geometry "$kNameHeading")" +repage \
    -metric AE -fuzz 10% -compare -format '%[distortion]' info: 2>/dev/null)")
  why="$differ pixels of the name box's heading differ from the headless frame"
  [ "$differ" -le 2 ]
}

# The reference frames: those of make_references and the two name boxes.
make_online_references() {
  make_references
  headless_frame names 40 '2 tap Enter
10 type \b\b\b\b\b\bace\n' --dump-frames 10,40
  ref_names2=$reference
  printf -v ref_names1 '%s/%06d.png' "$work/ref-names.frames" 10
}

# shots_side_by_side NAME: the host's and the guest's screenshots NAME, side
# by side, as SHOTS/window-online-NAME.png.
shots_side_by_side() {
  [ -n "$SHOTS" ] || return 0
  convert "$work/host-$1.png" "$work/guest-$1.png" +append "$SHOTS/window-online-$1.png" ||
    fail "cannot write $SHOTS/window-online-$1.png"
}
