#!/usr/bin/env bash
# Runs the frame bench, draws docs/performance.png from its sweeps and puts
# its figures into docs/performance.md, between the bench markers there.
# Usage: bench/plot.sh [BUILD_DIR] [starduel_bench flags ...]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
cd "$(dirname "$0")/.."
out="$build/bench-data"  # kept, so that the plot can be drawn again from it
mkdir -p "$out"
"$build/bench/starduel_bench" --plot-data="$out" "$@" | tee "$out/report.txt"
gnuplot -e "data='$out'; png='docs/performance.png'; floor=$(cat "$out/floor.dat")" \
  bench/frame_cost.gp
{
  echo '```'
  grep -E 'against the floor|x floor' "$out/report.txt"
  echo '```'
  echo
  cat "$out/table.md"
} >"$out/figures.md"
awk -v figures="$out/figures.md" '
  /<!-- bench:end -->/ { skipping = 0 }
  !skipping { print }
  /<!-- bench:begin -->/ { while ((getline line < figures) > 0) print line; skipping = 1 }
' docs/performance.md >"$out/performance.md"
cp "$out/performance.md" docs/performance.md
echo "plot: docs/performance.png; figures: docs/performance.md"
