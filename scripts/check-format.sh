#!/usr/bin/env bash
# Fails when a source differs from what clang-format makes of it.
set -eu
cd "$(dirname "$0")/.."
scripts/sources.sh | xargs clang-format --dry-run -Werror
echo "format: all sources follow .clang-format"
