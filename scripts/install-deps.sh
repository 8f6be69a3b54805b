#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages a part of the work needs, only those
# that are missing; through sudo when not root.
#
#   install-deps.sh [run|package|web|bench|test]   installs the set (default: run)
#   install-deps.sh --list SET                     prints the set, one package a line
#
#   run    building the game and playing it in a window (make run, make install)
#   package  that and dpkg-shlibdeps for the package's dependencies (make package)
#   web    that and the browser page's compiler (make web)
#   bench  that and the frame bench with its plot (make bench)
#   test   everything make test runs: the page and its browser, the sanitizer
#          build, the window under Xvfb, the install checks, the test
#          hosts of the online fault test
#
# Without dpkg the packages cannot be checked: the script says so and ends
# with 0, and CMake reports what is really missing.
set -eu

run=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libenet-dev libboost-dev console-setup-linux)
package=(dpkg-dev)
web=(emscripten nodejs)
bench=(libbenchmark-dev gnuplot-nox)
test=(
  clang clang-format clang-tidy libgtest-dev libgmock-dev libx11-dev
  xvfb xauth xdotool imagemagick openbox valgrind
  desktop-file-utils appstream
  chromium
  vde2 nftables iproute2 iputils-ping
)

# packages SET: the set's packages, those it builds on first.
packages() {
  case "$1" in
    run) printf '%s\n' "${run[@]}" ;;
    package) printf '%s\n' "${run[@]}" "${package[@]}" ;;
    web) printf '%s\n' "${run[@]}" "${web[@]}" ;;
    bench) printf '%s\n' "${run[@]}" "${bench[@]}" ;;
    test) printf '%s\n' "${run[@]}" "${package[@]}" "${web[@]}" "${bench[@]}" "${test[@]}" ;;
    *)
      echo "install-deps.sh: unknown set '$1' (run, package, web, bench or test)" >&2
      return 2
      ;;
  esac
}

if [ "${1:-}" = "--list" ]; then
  [ $# -eq 2 ] || {
    echo "usage: install-deps.sh --list run|package|web|bench|test" >&2
    exit 2
  }
  packages "$2"
  exit
fi
[ $# -le 1 ] || {
  echo "usage: install-deps.sh [run|package|web|bench|test]" >&2
  exit 2
}
set_name=${1:-run}
list=$(packages "$set_name")

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: no dpkg here, so no packages are checked; CMake says what is missing"
  exit 0
fi
missing=()
for p in $list; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs comes without npm; a nodejs that brings its own conflicts
# with the npm package.
if [ "$set_name" = web ] || [ "$set_name" = test ]; then
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
