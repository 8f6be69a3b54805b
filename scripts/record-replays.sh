#!/bin/bash
# Re-records the replay corpus, for when the game's behaviour changes on
# purpose.
#
#   scripts/record-replays.sh [BUILD_DIR]
#
# Each make script tests/replays/make/NAME.script (a runner key script whose
# "# options:" line gives the runner's options) is recorded by BUILD_DIR's
# starduel-headless (default: build) with a copy of BUILD_DIR/data as
# tests/replays/NAME.replay; each recording is played back, and
# tests/replays/expected.txt lists every replay's end frame and the hashes
# of its last frame. Everything is recorded into a temporary folder first;
# only when all replays have been recorded and play back is the corpus
# replaced, every old replay with it.
#
# Exit status 0 recorded, 1 failed (a recording that fails leaves the corpus
# as it was).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/tests/replays
# shellcheck source=SCRIPTDIR/../tests/replays/corpus.sh
source "$corpus/corpus.sh"

fail() {
  echo "record-replays: $*" >&2
  exit 1
}

build=$(cd "${1:-$root/build}" && pwd) || fail "no build folder ${1:-$root/build}"
runner=$build/starduel-headless
data=$build/data
[ -x "$runner" ] || fail "no runner $runner: build first"
[ -f "$data/WEAPONS.INI" ] || fail "no data folder $data: build first"

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-record.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new"

# record NAME: records make/NAME.script as $work/new/NAME.replay. A run
# ends with the program (0) or at its --frames (3); anything else fails.
record() {
  local name=$1 status
  make_options "$corpus/make/$name.script"
  rm -rf "$work/data"
  cp -r "$data" "$work/data" || fail "cannot copy $data"
  "$runner" --data "$work/data" --script "$corpus/make/$name.script" "${make_options[@]}" \
    --record "$work/new/$name.replay" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] ||
    fail "$name: the recording ended with status $status: $(head -n 1 "$work/$name.err")"
}

{
  echo "# The replays of this folder: NAME END-FRAME STATE-HASH PICTURE-HASH, the"
  echo "# hashes (FNV-1a 64) of the last frame's state line and picture as the"
  echo "# runner computes them. Written by scripts/record-replays.sh."
} >"$work/expected.txt"
shopt -s nullglob
scripts=("$corpus"/make/*.script)
[ ${#scripts[@]} -gt 0 ] || fail "no make scripts in $corpus/make"
for script in "${scripts[@]}"; do
  name=$(basename "$script" .script)
  record "$name"
  final=$(final_hashes "$runner" "$data" "$work/new/$name.replay" "$work/play") ||
    fail "$name: the recording does not play back"
  # The runner compared the recorded state hashes as it played; the last one
  # is the one computed here.
  read -r end state _ <<<"$final"
  grep -qx "# state $end $state" "$work/new/$name.replay" ||
    fail "$name: the state hash $state of frame $end is not the recorded one"
  echo "$name $final" >>"$work/expected.txt"
  echo "recorded $name: $(wc -c <"$work/new/$name.replay") bytes, $end frames"
done

rm -f "$corpus"/*.replay
mv "$work"/new/*.replay "$corpus/" || fail "cannot move the replays into $corpus"
mv "$work/expected.txt" "$corpus/expected.txt" || fail "cannot write $corpus/expected.txt"
echo "the corpus: $(cat "$corpus"/*.replay | wc -c) bytes in ${#scripts[@]} replays"
