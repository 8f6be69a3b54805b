#!/usr/bin/env bash
# Lists the project's own C++ sources, relative to the repository root.
cd "$(dirname "$0")/.." || exit 1
find base shell duel gfx input files pilot platform tools dist tests bench fuzz \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort
