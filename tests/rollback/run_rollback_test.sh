#!/bin/bash
# The runner's rollback test over long matches of random play.
#
#   run_rollback_test.sh RUNNER DATA_DIR
#
# For each seed, random_match.py writes two matches of busy play (the second
# a custom weapon combat that ends in the timeout), at the display's pace;
# coverage.py checks that they show what they are to. Played with
# --rollback-test 1, 3 and 8, the runs must go through (each frame of the
# match loop rolled back and played again, compared with its first time) and
# write the same hashes and state lines as the straight run. One of them
# also records a replay, whose lines are held while frames can be taken back:
# it must be the straight run's recording, byte for byte but for the date.
#
# Exit status 0 passed, 1 failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../window/common.sh
source "$here/../window/common.sh"

[ $# -eq 2 ] || fail "usage: $0 RUNNER DATA_DIR"
runner=$1 data=$2
[ -x "$runner" ] || fail "no runner $runner"
work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-rollback.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT

seeds=(2 3)
backs=(0 1 3 8)  # 0: the straight run

# run SEED BACK [OPTION...]: the run's status into $work/SEED-BACK.status.
run() {
  local seed=$1 back=$2 out=$work/$1-$2
  shift 2
  local rollback=()
  [ "$back" -eq 0 ] || rollback=(--rollback-test "$back")
  "$runner" --data "$data" --script "$work/$seed.script" --frame-units 14368000 \
    --frames "$(sed -n 's/^# the run ends at frame //p' "$work/$seed.script")" \
    --hashes "$out.hashes" --state "$out.state" "${rollback[@]}" "$@" >"$out.out" 2>"$out.err"
  echo $? >"$out.status"
}

for seed in "${seeds[@]}"; do
  python3 "$here/random_match.py" "$seed" >"$work/$seed.script" || fail "no script for seed $seed"
done
# Every run at once; the first seed's straight and 3-back runs record.
for seed in "${seeds[@]}"; do
  for back in "${backs[@]}"; do
    if [ "$seed" = "${seeds[0]}" ] && { [ "$back" -eq 0 ] || [ "$back" -eq 3 ]; }; then
      run "$seed" "$back" --record "$work/$seed-$back.replay" &
    else
      run "$seed" "$back" &
    fi
  done
done
wait

for seed in "${seeds[@]}"; do
  straight=$work/$seed-0
  # The frame limit ends each run, after both matches.
  [ "$(cat "$straight.status")" -eq 3 ] || fail "seed $seed: straight run: $(cat "$straight.err")"
  why=$(python3 "$here/coverage.py" "$straight.state") || fail "seed $seed: $why"
  for back in "${backs[@]:1}"; do
    out=$work/$seed-$back
    status=$(cat "$out.status")
    [ "$status" -eq 3 ] || fail "seed $seed, --rollback-test $back: status $status: $(cat "$out.err")"
    cmp -s "$straight.hashes" "$out.hashes" || fail "seed $seed, --rollback-test $back: other hashes"
    cmp -s "$straight.state" "$out.state" || fail "seed $seed, --rollback-test $back: other state lines"
    echo "ok: seed $seed, --rollback-test $back: $(wc -l <"$out.hashes") frames as the straight run"
  done
done

recorded=$work/${seeds[0]}
for replay in "$recorded-0.replay" "$recorded-3.replay"; do
  grep -q '^# end ' "$replay" || fail "$replay has no end line"
done
cmp -s <(grep -v '^# date ' "$recorded-0.replay") <(grep -v '^# date ' "$recorded-3.replay") ||
  fail "the recording with --rollback-test 3 differs from the straight run's"
echo "ok: the recording with --rollback-test 3 is the straight run's"
