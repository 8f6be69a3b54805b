#!/bin/bash
# Plays the replay corpus in the headless runner.
#
#   run_corpus_test.sh RUNNER DATA_DIR
#
# Every replay of this folder plays to its end with status 0, and its last
# frame's state and picture hashes are those of expected.txt, which lists
# exactly these replays. Then the runner refuses damaged copies of one, made
# here in a temporary folder: with one byte of WEAPONS.INI changed in a copy
# of the data folder, with the format line's version raised, cut in half,
# and garbage after the format line. Each refusal is status 5 with one line
# on standard error saying why, before the program starts (no SHIPS.LOG),
# and leaves the replay as it was.
#
# Exit status 0 passed, 1 failed.
set -u
corpus=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/corpus.sh
source "$corpus/corpus.sh"

fail() {
  echo "FAIL: $*"
  exit 1
}

[ $# -eq 2 ] || fail "usage: $0 RUNNER DATA_DIR"
runner=$1 data=$2
[ -x "$runner" ] || fail "no runner $runner"
[ -f "$data/WEAPONS.INI" ] || fail "no data folder $data"
work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-corpus.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT

# Each replay against its line of expected.txt, and no line without a replay.
test_corpus() {
  local replay name expected final played=0
  shopt -s nullglob
  for replay in "$corpus"/*.replay; do
    name=$(basename "$replay" .replay)
    expected=$(awk -v name="$name" '$1 == name { print; exit }' "$corpus/expected.txt")
    [ -n "$expected" ] || fail "$name: not in expected.txt"
    final=$(final_hashes "$runner" "$data" "$replay" "$work/$name" 2>&1) || fail "$final"
    [ "$name $final" = "$expected" ] ||
      fail "$name: the end frame and last hashes are '$final', expected '${expected#* }'"
    echo "ok: $name plays to frame ${final%% *}, its last hashes as expected"
    played=$((played + 1))
  done
  [ "$played" -gt 0 ] || fail "no replays in $corpus"
  while read -r name _; do
    [ -z "$name" ] || [ -e "$corpus/$name.replay" ] ||
      fail "expected.txt lists $name, which has no replay"
  done < <(grep -v '^#' "$corpus/expected.txt")
}

# expect_refusal WHAT REPLAY DATA TEXT: REPLAY with the data folder DATA is
# refused with status 5 and one line on standard error holding TEXT, before
# the program starts, and is not changed.
expect_refusal() {
  local what=$1 replay=$2 data=$3 text=$4 status err=$work/refused.err
  cp "$replay" "$work/pristine"
  rm -f "$data/SHIPS.LOG"
  "$runner" --data "$data" --script "$replay" >"$work/refused.out" 2>"$err"
  status=$?
  [ "$status" -eq 5 ] || fail "$what: exit status $status, expected 5: $(head -n 1 "$err")"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$what: expected one line on standard error: $(cat -v "$err")"
  grep -qF "starduel-headless: $replay: the replay cannot play: " "$err" ||
    fail "$what: the message is not a refusal of $replay: $(cat -v "$err")"
  grep -qF -- "$text" "$err" || fail "$what: the message does not say '$text': $(cat -v "$err")"
  [ ! -e "$data/SHIPS.LOG" ] || fail "$what: the program started"
  cmp -s "$replay" "$work/pristine" || fail "$what: the replay was changed"
  echo "ok: $what: exit 5, '$(cat -v "$err")'"
}

# Damaged copies of the shortest replay that still starts a match.
test_refusals() {
  local source=$corpus/names.replay damaged=$work/damaged.replay size
  [ -f "$source" ] || fail "no replay $source to damage"
  cp -r "$data" "$work/data" || fail "cannot copy $data"
  cp -r "$data" "$work/changed-data" || fail "cannot copy $data"
  # The first byte of WEAPONS.INI, one bit flipped.
  printf '%b' "\\x$(printf '%02x' $(($(od -An -N1 -tu1 "$data/WEAPONS.INI") ^ 1)))" |
    dd of="$work/changed-data/WEAPONS.INI" bs=1 count=1 conv=notrunc status=none
  cmp -s "$data/WEAPONS.INI" "$work/changed-data/WEAPONS.INI" && fail "WEAPONS.INI not changed"
  cp "$source" "$damaged"
  expect_refusal "a changed WEAPONS.INI" "$damaged" "$work/changed-data" \
    "the data file WEAPONS.INI differs from the recorded one"

  sed '1s/^# starduel replay 1$/# starduel replay 2/' "$source" >"$damaged"
  expect_refusal "a later format version" "$damaged" "$work/data" \
    "format version 2 is later than this program's (1)"

  size=$(wc -c <"$source")
  head -c $((size / 2)) "$source" >"$damaged"
  expect_refusal "the replay cut in half" "$damaged" "$work/data" "cut short"

  # Bytes of a picture file where the events and checks should be.
  { head -n 1 "$source" && head -c 2000 "$data/SHIPS.JXV" && echo; } >"$damaged"
  expect_refusal "garbage after the format line" "$damaged" "$work/data" "replay line 2: "
}

test_corpus
test_refusals
echo "passed"
