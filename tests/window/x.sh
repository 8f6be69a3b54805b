# shellcheck shell=bash
# The virtual X server and xdotool, for the scripts that run the real window;
# sourced. Needs work (a temporary folder) set before start_x.
#
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

readonly kWait=20 # seconds any one step may take
readonly kTool=10 # seconds one call of an X tool may take

held=() # the keys hold keeps down, until release_keys lets them go

# start_x: a virtual X server on a free display (scripts/xvfb.sh); when none
# starts, its messages go to standard error and the script fails.
start_x() {
  xvfb_start "$work" "$kWait" && return 0
  cat "$work/xvfb.log" >&2
  fail "$xvfb_error"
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

# Held keys go up before the script ends: the X server keeps them down for
# the next client.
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
