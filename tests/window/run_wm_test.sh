#!/bin/bash
# Runs the real windowed game under a window manager.
#
#   run_wm_test.sh STARDUEL HEADLESS DATA_DIR TAKE_FOCUS
#
# Under a virtual X server with openbox and its stock configuration, whose
# Ctrl+Alt+arrows switch the desktop: in a match the window keeps those keys
# for the pilots, at the title menu they are the desktop's again, and with
# --no-grab they are the desktop's in a match too; the window pauses when
# another window (TAKE_FOCUS) takes the focus or it is minimised, and goes on
# when it has the focus again.
#
# Each run from a fresh copy of the data folder must end with exit 0 and a
# complete SHIPS.LOG. Screenshots of the window are compared with the
# headless runner's frames of the same screens.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/screens.sh
source "$(dirname "$0")/screens.sh"

wm_pid=""
focus_pid=""
helper_pids=(focus_pid wm_pid)

# Openbox with its stock configuration, on an X server of its own, and
# nothing from the user's configuration; desktop is the desktop it shows.
start_wm() {
  command -v openbox >/dev/null || skip "openbox is not installed"
  local rc=/etc/xdg/openbox/rc.xml count=""
  grep -q '<keybind key="C-A-Right">' "$rc" 2>/dev/null || skip "$rc binds no C-A-Right"
  start_xvfb
  mkdir -p "$work/xdg"
  XDG_CONFIG_HOME="$work/xdg" XDG_CACHE_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" \
    openbox --sm-disable --config-file "$rc" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # Openbox is ready once it has put up its desktops.
  local deadline=$((SECONDS + kWait))
  until [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 2 ]; do
    kill -0 "$wm_pid" 2>/dev/null || {
      cat "$work/openbox.log"
      fail "openbox ended"
    }
    [ "$SECONDS" -ge "$deadline" ] && fail "openbox did not start within $kWait s"
    sleep 0.1
    count=$(timeout "$kTool" xdotool get_num_desktops 2>/dev/null)
  done
  desktop=$(current_desktop)
  echo "ok: openbox on $DISPLAY, $count desktops, on desktop $desktop"
}

current_desktop() { timeout "$kTool" xdotool get_desktop 2>/dev/null; }

# wait_desktop_left WHAT: waits until another desktop than desktop is shown.
wait_desktop_left() {
  local deadline=$((SECONDS + kWait)) now
  until now=$(current_desktop) && [ -n "$now" ] && [ "$now" != "$desktop" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "$1: the desktop stayed $desktop"
    sleep 0.1
  done
  echo "ok: $1: desktop $desktop to $now"
}

# back_to_desktop: desktop shown again, the window given the focus.
back_to_desktop() {
  timeout "$kTool" xdotool set_desktop "$desktop" || fail "xdotool could not go to desktop $desktop"
  local deadline=$((SECONDS + kWait))
  until [ "$(current_desktop)" = "$desktop" ]; do
    [ "$SECONDS" -ge "$deadline" ] && fail "desktop $desktop did not come back"
    sleep 0.1
  done
  activate
}

activate() {
  timeout "$kTool" xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    fail "the window could not be activated"
}

# The first pilot in its corner with its stream of shots, the second pilot's
# shots flying left from where its ship started.
readonly kSecondShotsLeft="0,97 145,103"
corner_reached() {
  lit_within "$1" "first ship" "$kFirstShip" 40 - "its shots" "$kFirstShots" 10 - \
    "the second ship's shots" "$kSecondShotsLeft" 4 -
}

# The keyboard grab: Ctrl+Alt+arrows reach the pilots in a match and the
# desktop at the title menu; the pause when another window takes the focus
# and when the window is minimised.
test_grab() {
  new_run grab
  local dir=$run_dir
  start_game "$dir"
  wait_window
  wait_for grab-title "the title menu" shows "$ref_title"
  keys Return Return Return
  wait_for grab-start "the quick match" match_started
  # Ctrl+Alt+Down and then Ctrl+Alt+Right, held: the desktop's shortcuts,
  # and the first pilot's keys flying down and right and firing, while the
  # second pilot fires too.
  hold Control_R Alt_L Down Right
  sleep 2
  local now
  now=$(current_desktop)
  [ "$now" = "$desktop" ] || fail "Ctrl+Alt+arrows in a match switched from desktop $desktop to $now"
  timeout "$kTool" xdotool search --onlyvisible --name '^Starduel$' 2>/dev/null | grep -qx "$window" ||
    fail "Ctrl+Alt+arrows in a match: the window is not shown as 'Starduel' any more"
  wait_for grab-flown "the first pilot flown with Ctrl+Alt+arrows" corner_reached
  release_keys
  echo "ok: Ctrl+Alt+Down+Right in a match: the pilots had them, the desktop stayed $desktop"

  # Another window takes the focus, and gives it back.
  "$TAKE_FOCUS" >"$work/focus.id" 2>"$work/focus.err" &
  focus_pid=$!
  local deadline=$((SECONDS + kWait))
  until [ -s "$work/focus.id" ]; do
    kill -0 "$focus_pid" 2>/dev/null || fail "take_focus ended: $(cat "$work/focus.err")"
    [ "$SECONDS" -ge "$deadline" ] && fail "take_focus had no focus within $kWait s"
    sleep 0.1
  done
  wait_title "Starduel (paused)" "another window has the focus"
  wait_for grab-away "the pause mark while another window has the focus" paused_shown
  echo "ok: another window took the focus: paused, with the mark"
  activate
  wait_title "Starduel" "the focus back"
  wait_for grab-back "play going on with the focus back" playing_shown
  local on=$clock
  wait_for grab-on "the clock counting on" clock_below "$on"
  end_process focus_pid TERM
  echo "ok: the focus back: play went on, the clock from $on s to $clock s"

  timeout "$kTool" xdotool windowminimize --sync "$window" || fail "xdotool could not minimise"
  wait_title "Starduel (paused)" "minimised"
  activate
  wait_title "Starduel" "shown again"
  wait_for grab-shown "play going on after being minimised" playing_shown
  echo "ok: minimised: paused; shown again: play went on"

  press_esc
  wait_for grab-title-2 "the title menu after the match" title_shown
  keys Control_R+Alt_L+Right
  wait_desktop_left "Ctrl+Alt+Right at the title menu"
  back_to_desktop
  wait_title "Starduel" "the title menu on its desktop again"
  wait_for grab-title-3 "the title menu on its desktop again" title_shown
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM after the keyboard grab" 2
}

# With --no-grab the same keys in a match are the desktop's.
test_no_grab() {
  new_run no-grab
  local dir=$run_dir
  start_game "$dir" --no-grab
  wait_window
  wait_for no-grab-title "the title menu" shows "$ref_title"
  keys Return Return Return
  wait_for no-grab-start "the quick match" match_started
  hold Control_R Alt_L Down Right
  wait_desktop_left "Ctrl+Alt+Down+Right in a match with --no-grab"
  release_keys
  back_to_desktop
  wait_title "Starduel" "the match on its desktop again"
  kill -s TERM "$game_pid"
  wait_game
  expect_clean_end "$dir" "SIGTERM with --no-grab" 1
}

[ $# -eq 4 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR TAKE_FOCUS"
STARDUEL=$1 HEADLESS=$2 DATA=$3 TAKE_FOCUS=$4
[ -d "$DATA" ] || fail "no data folder $DATA"
[ -x "$TAKE_FOCUS" ] || skip "the take_focus helper was not built"
start_work starduel-window
start_wm
make_references
make_clock_references
test_grab
test_no_grab
echo "passed"
