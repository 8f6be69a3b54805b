# shellcheck shell=bash disable=SC2034  # the variables are read by the scripts that source this
# Starts a virtual X server for the scripts that run the real window; meant
# to be sourced (bash).
#
#   xvfb_start WORK_DIR WAIT_SECONDS
#   xvfb_stop
#
# Takes a free display number from 200 up, so as to stay clear of the low
# ones other programs on the machine take for granted. Xvfb writes the
# number to the descriptor once it accepts clients; a number taken after all
# makes it exit, and the next one is tried. On success DISPLAY is exported,
# xvfb_pid holds the server's process and xvfb_attempt the try it took, and
# the status is 0; otherwise xvfb_error says why and the status is 1. The
# server's messages go to WORK_DIR/xvfb.log.
xvfb_pid=""
xvfb_attempt=0
xvfb_error=""

xvfb_start() {
  local work=$1 wait=$2 number deadline
  for xvfb_attempt in 1 2 3 4 5 6 7 8; do
    number=$((200 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp \
      3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    deadline=$((SECONDS + wait))
    until [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; do
      if [ "$SECONDS" -ge "$deadline" ]; then
        xvfb_error="Xvfb did not start within $wait s"
        return 1
      fi
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      DISPLAY=":$(head -n 1 "$work/display")"
      export DISPLAY
      unset WAYLAND_DISPLAY SDL_VIDEODRIVER
      # The server answers clients before the game is started on it.
      until timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
          xvfb_error="Xvfb on $DISPLAY does not answer within $wait s"
          return 1
        fi
        sleep 0.1
      done
      return 0
    fi
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  xvfb_error="Xvfb did not start"
  return 1
}

# Asks the server to end, and kills it when it has not within 5 seconds.
xvfb_stop() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null
  local deadline=$((SECONDS + 5))
  while kill -0 "$xvfb_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}
