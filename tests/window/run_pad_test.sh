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
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
source "$(dirname "$0")/../../scripts/xvfb.sh"
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"

readonly kWait=20  # seconds for the window, and for X tools
readonly kGame=90  # seconds the whole game may take


[ $# -eq 2 ] || fail "usage: $0 STARDUEL_PAD_TEST DATA_DIR"
DATA=$2
[ -d "$DATA" ] || fail "no data folder $DATA"
STARDUEL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # the game runs in another folder
[ -x "$STARDUEL" ] || fail "no game $1"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-pads.XXXXXX") || fail "no temporary folder"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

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

if ! xvfb_start "$work" "$kWait"; then
  cat "$work/xvfb.log"
  fail "$xvfb_error"
fi
echo "ok: Xvfb on $DISPLAY (attempt $xvfb_attempt)"

run="$work/run"
if ! mkdir -p "$run" || ! cp -R "$DATA/." "$run/"; then
  fail "cannot copy the data folder"
fi
# Only the virtual controllers count: one plugged into the machine stays out.
(cd "$run" && STARDUEL_PAD_SCRIPT="$work/pads.txt" \
  SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT=0x5344/0x7061 \
  exec "$STARDUEL" --data "$run" >"$work/game.out" 2>"$work/game.err") &
game_pid=$!

# The script waits for the focus, which a window manager would give; there
# is none, so it is set as a click into the window would.
deadline=$((SECONDS + kWait))
window=""
until [ -n "$window" ]; do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(cat "$work/game.err")"
  [ "$SECONDS" -ge "$deadline" ] && fail "no window appeared within $kWait s"
  window=$(timeout 10 xdotool search --onlyvisible --name '^Starduel' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1 ||
  fail "the window did not take the keyboard focus"
echo "ok: the window is shown and has the focus"

deadline=$((SECONDS + kGame))
while kill -0 "$game_pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "standard output:"
    cat "$work/game.out"
    fail "the game did not reach EXIT within $kGame s"
  fi
  sleep 0.2
done
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || {
  cat "$work/game.err"
  fail "exit status $status, expected 0"
}

expected_log 3 "$work/expected.log"
cmp -s "$run/SHIPS.LOG" "$work/expected.log" || {
  od -c "$run/SHIPS.LOG" | head -n 30
  fail "SHIPS.LOG is not that of three title-menu visits"
}
echo "ok: played to EXIT with the controllers alone: exit 0, complete log (3 title-menu visits)"

grep '^controller ' "$work/game.out" >"$work/said.txt"
printf '%s\n' "controller connected: Virtual pad 1, first pilot" \
  "controller connected: Virtual pad 2, second pilot" \
  "controller connected: Virtual pad 3, no free pilot" \
  "controller disconnected: Virtual pad 1" \
  "controller takes over: Virtual pad 3, first pilot" >"$work/expected.txt"
diff "$work/expected.txt" "$work/said.txt" || fail "the controllers' lines differ (expected < > said)"
echo "ok: each controller's coming and going said on standard output"
echo "passed"
