#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for the given number of seconds,
# one after the other, from the seed corpus in fuzz/corpus/<target>; what it
# finds new is kept in BUILD_DIR/fuzz-corpus/<target>, inputs that fail in
# BUILD_DIR/fuzz-artifacts. Exits non-zero when a target fails.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -eu
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(jxv weapons script replay net)
cd "$(dirname "$0")/.."
root=$(pwd)
failed=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts"
  log="$build/fuzz-$t.log"
  mkdir -p "$corpus" "$artifacts"
  # -timeout: an input that runs longer than 10 s counts as a hang.
  if "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -dict="$root/fuzz/$t.dict" -artifact_prefix="$artifacts/$t-" \
      "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${seconds}s, $runs runs, $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" |
      sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')"
  else
    echo "fuzz $t: FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit $failed
