#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the game and the tests need,
# only those that are missing; through sudo when not root.
set -eu
packages=(
  cmake ninja-build g++ clang clang-format clang-tidy pkg-config
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  console-setup-linux
  xvfb xauth xdotool imagemagick openbox
  valgrind gnuplot-nox
  emscripten chromium nodejs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs comes without npm; a nodejs that brings its own conflicts
# with the npm package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
