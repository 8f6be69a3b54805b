#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every translation unit.
# Usage: check-tidy.sh BUILD_DIR (a build with compile_commands.json)
# The build's flags are GCC's; one clang does not know is not a finding.
set -eu
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/sources.sh | grep '\.cpp$' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>&1 |
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed|^Use -header-filter|^$' |
  tee "$build/tidy.log" || true
if grep -q -E 'error:|warning:' "$build/tidy.log"; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: no findings"
