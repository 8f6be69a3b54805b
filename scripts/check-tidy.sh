#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every translation unit.
# Usage: check-tidy.sh BUILD_DIR (a build with compile_commands.json)
# The build's flags are GCC's; one clang does not know is not a finding.
# Fails on any finding and on any error of clang-tidy itself (a file it could
# not process, a compile command it could not use).
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
status=0
scripts/sources.sh | grep '\.cpp$' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
    >"$build/tidy.out" 2>&1 || status=$?
# grep finds nothing to keep when all is well.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed|^Use -header-filter|^$' \
  "$build/tidy.out" >"$build/tidy.log" || true
cat "$build/tidy.log"
if [ "$status" -ne 0 ] || grep -q -E 'error:|warning:|Error while processing' "$build/tidy.log"; then
  echo "tidy: findings or errors above (clang-tidy exit status $status)" >&2
  exit 1
fi
echo "tidy: no findings"
