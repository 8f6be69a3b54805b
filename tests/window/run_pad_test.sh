#!/bin/bash
# Plays the real windowed game with two game controllers alone: SDL's
# virtual controllers, driven by the pad script (STARDUEL_PAD_SCRIPT) of the
# test window starduel-pad-test, the window's library with a main of its own,
# under a virtual X server.
#
#   run_pad_test.sh STARDUEL_PAD_TEST DATA_DIR
#
# From a fresh copy of the data folder, with the controllers attached
# before the title menu: "KILL YOUR FRIEND NOW" with both names as offered,
# both pilots flying and firing, Back; "CUSTOM WEAPON COMBAT" through both
# weapon selections (a row and a shield level changed, Enter; Esc), Back; at
# the title menu a third controller connected, the first one gone, and
# "EXIT" chosen with the third. The game must end with exit 0 and a complete
# SHIPS.LOG, and say each coming and going of a controller.
#
# First, run without a script, with one it cannot read and with a bad line,
# the test window must end at once with its status and line.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/game.sh
source "$(dirname "$0")/game.sh"

readonly kGame=90 # seconds the whole game may take

[ $# -eq 2 ] || fail "usage: $0 STARDUEL_PAD_TEST DATA_DIR"
DATA=$2
[ -d "$DATA" ] || fail "no data folder $DATA"
STARDUEL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # the game runs in another folder
[ -x "$STARDUEL" ] || fail "no game $1"
need Xvfb xdotool
start_work starduel-pads

# The game's half of the play: the controllers' moves, each DELAY ms after
# the one before, waiting where a screen has to be there first. Keys typed
# ahead wait in the BIOS queue for the screen that reads them.
cat >"$work/pads.txt" <<'EOF'
0 attach 1
0 attach 2
0 wait focus
# KILL YOUR FRIEND NOW; the first name with Start, the second with A
500 press 1 a
100 release 1 a
200 press 2 start
100 release 2 start
200 press 1 a
100 release 1 a
0 wait match
# The first pilot down and right on the d-pad, the second up and left on
# the stick, both firing; then the missile and the flares
300 press 1 down
0 press 1 right
0 press 1 a
0 axis 2 lefty -32768
0 axis 2 leftx -30000
0 press 2 a
1500 press 1 rb
0 axis 2 rt 32767
500 release 1 rb
0 axis 2 rt 0
0 release 1 down
0 release 1 right
0 release 1 a
0 axis 2 lefty 0
0 axis 2 leftx 0
0 release 2 a
300 press 2 back
200 release 2 back
0 wait menus
# CUSTOM WEAPON COMBAT; the names as offered; the first pilot takes the
# next row and one shield level less, the second keeps its weapon (B)
500 axis 2 lefty 32767
100 axis 2 lefty 0
200 press 2 a
100 release 2 a
200 press 1 start
100 release 1 start
200 press 2 a
100 release 2 a
200 press 1 down
100 release 1 down
200 axis 1 leftx -32768
100 axis 1 leftx 0
200 press 1 a
100 release 1 a
200 press 2 b
100 release 2 b
0 wait match
500 press 1 back
200 release 1 back
0 wait menus
# A third controller waits, then flies the first pilot once the first goes:
# Up twice from CUSTOM WEAPON COMBAT wraps to EXIT
500 attach 3
300 detach 1
300 press 3 up
100 release 3 up
200 press 3 up
100 release 3 up
200 press 3 a
100 release 3 a
EOF

# Without a script it can play the test window ends at once, before SDL
# starts, saying why: STATUS|STARDUEL_PAD_SCRIPT|the line on standard error.
printf '0 attach 1\n100 jump 2\n' >"$work/bad.txt"
for row in "2||STARDUEL_PAD_SCRIPT names no pad script" \
  "1|$work/none.txt|cannot read the pad script $work/none.txt" \
  "1|$work/bad.txt|pad script $work/bad.txt, line 2: not an action: 100 jump 2"; do
  IFS='|' read -r want path said <<<"$row"
  STARDUEL_PAD_SCRIPT=$path timeout 10 "$STARDUEL" --data "$DATA" >/dev/null 2>"$work/refused.err"
  got=$?
  if [ "$got" -ne "$want" ] || [ "$(cat "$work/refused.err")" != "starduel-pad-test: $said" ]; then
    cat "$work/refused.err"
    fail "with STARDUEL_PAD_SCRIPT='$path': exit status $got, expected $want and: $said"
  fi
done
echo "ok: no script, an unreadable one and a bad line each end the test window at once"

start_x
echo "ok: Xvfb on $DISPLAY (attempt $xvfb_attempt)"

# The script waits for the focus, which a window manager would give; there
# is none, so wait_window sets it as a click into the window would. Any
# title that begins with Starduel is the window's.
new_run run
# Only the virtual controllers count: one plugged into the machine stays out.
STARDUEL_PAD_SCRIPT="$work/pads.txt" SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT=0x5344/0x7061 \
  start_game "$run_dir"
wait_window '^Starduel'
echo "ok: the window is shown and has the focus"

wait_game "$kGame" "reach EXIT"
expect_clean_end "$run_dir" "played to EXIT with the controllers alone" 3

grep '^controller ' "$run_dir.out" >"$work/said.txt"
printf '%s\n' "controller connected: Virtual pad 1, first pilot" \
  "controller connected: Virtual pad 2, second pilot" \
  "controller connected: Virtual pad 3, no free pilot" \
  "controller disconnected: Virtual pad 1" \
  "controller takes over: Virtual pad 3, first pilot" >"$work/expected.txt"
diff "$work/expected.txt" "$work/said.txt" || fail "the controllers' lines differ (expected < > said)"
echo "ok: each controller's coming and going said on standard output"
echo "passed"
