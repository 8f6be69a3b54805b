#!/usr/bin/env bash
# Measures the windowed game as scripts/measure-window.sh does, with two of
# SDL's virtual game controllers attached through the pad script
# (STARDUEL_PAD_SCRIPT) of the test window BUILD_DIR/tests/starduel-pad-test,
# which the tests build: both are connected before the title menu, and in
# the match each pilot also holds its direction and fire on its controller
# (the first the d-pad, the second the stick), beside the keys that
# measure-window.sh holds.
#
#   scripts/measure-pads.sh [BUILD_DIR] [SECONDS]
#
# The arguments and the output are measure-window.sh's.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
script=$(mktemp "${TMPDIR:-/tmp}/starduel-pads.XXXXXX") || exit 1
trap 'rm -f "$script"' EXIT
cat >"$script" <<'EOF'
0 attach 1
0 attach 2
0 wait match
200 press 1 down
0 press 1 right
0 press 1 a
0 axis 2 lefty -32768
0 axis 2 leftx -32768
0 press 2 a
EOF
# Only the virtual controllers count: one plugged into the machine stays out.
STARDUEL_MEASURE_PROGRAM=tests/starduel-pad-test STARDUEL_PAD_SCRIPT=$script \
  SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT=0x5344/0x7061 "$root/scripts/measure-window.sh" "$@"
