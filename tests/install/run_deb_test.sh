#!/bin/bash
# The Debian package, built, installed with apt, run and removed.
#
#   run_deb_test.sh BUILD_DIR
#
# CPack's package of the build: its name, version, section, maintainer and
# the library dependencies dpkg-shlibdeps found; installed with apt-get from
# the file; the installed starduel-headless plays a short script against
# /usr/share/starduel as an unprivileged user (a player has no write access
# there), frame for frame as the build's runner plays it from the build's
# data; the installed starduel prints its usage; apt-get remove leaves none
# of the package's files behind and no trace of it in dpkg.
#
# Runs only as root with apt-get and dpkg present, and only while no package
# starduel is installed (it would be replaced and then removed).
# Exit status 0 passed, 1 failed, 77 skipped.
set -u
# shellcheck source=SCRIPTDIR/../window/common.sh
source "$(dirname "$0")/../window/common.sh"

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || skip "not root: the package is not installed"
for tool in apt-get dpkg dpkg-deb dpkg-query cpack runuser; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg-query -W -f='${Status}' starduel 2>/dev/null | grep -q "installed"; then
  skip "a package starduel is installed already"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-deb.XXXXXX") || fail "no temporary folder"
chmod 755 "$work"
installed=""
cleanup() {
  [ -z "$installed" ] || apt-get remove -y -qq starduel >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack could not build the package"
}
debs=("$work"/pack/starduel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no one starduel_*.deb: $(ls "$work/pack")"
deb=${debs[0]}
echo "ok: cpack built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = starduel ] || fail "package name '$(field Package)'"
[[ "$(field Version)" =~ ^[0-9]+\.[0-9]+ ]] || fail "version '$(field Version)'"
[ "$(field Section)" = games ] || fail "section '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
for library in libsdl2 libpng libc6; do
  [[ "$depends" == *"$library"* ]] || fail "the dependencies do not name $library: $depends"
done
echo "ok: starduel $(field Version), section games, depends on $depends"

apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install of the package failed"
}
installed=1
dpkg-query -L starduel >"$work/files.txt" || fail "dpkg knows no files of starduel"
for file in /usr/bin/starduel /usr/bin/starduel-headless /usr/share/starduel/SHIPS.JXV \
  /usr/share/applications/starduel.desktop /usr/share/man/man6/starduel.6; do
  [ -f "$file" ] || fail "the package did not install $file"
done
echo "ok: installed with apt-get: $(grep -c . "$work/files.txt") paths"

# A short game: the quick match with the names as offered, the first pilot
# flying and both firing, Esc, then EXIT (Up from the first item).
printf '%s\n' "2 tap Enter" "10 tap Enter" "20 tap Enter" "100 down Right" "100 down RCtrl" \
  "100 down LAlt" "140 up Right" "140 up RCtrl" "140 up LAlt" "150 down Esc" "155 up Esc" \
  "200 tap Up" "210 tap Enter" >"$work/play.txt"
mkdir -p "$work/theirs" "$work/ours/data"
chmod 777 "$work/theirs"
runuser -u nobody -- /usr/bin/starduel-headless --data /usr/share/starduel --script "$work/play.txt" \
  --frames 400 --hashes "$work/theirs/hashes.txt" >"$work/theirs/out.txt" 2>&1
theirs=$?
cp "$build"/data/*.JXV "$build/data/WEAPONS.INI" "$work/ours/data/"
"$build/starduel-headless" --data "$work/ours/data" --script "$work/play.txt" --frames 400 \
  --hashes "$work/ours/hashes.txt" >"$work/ours/out.txt" 2>&1
ours=$?
[ "$ours" -eq 0 ] || fail "the build's runner did not reach EXIT: exit $ours"
[ "$theirs" -eq "$ours" ] || fail "the installed runner ended with $theirs, the build's with $ours"
[ -s "$work/ours/hashes.txt" ] || fail "the build's runner wrote no hashes"
cmp -s "$work/theirs/hashes.txt" "$work/ours/hashes.txt" ||
  fail "the installed runner's frames differ from the build's"
[ ! -e /usr/share/starduel/SHIPS.LOG ] || fail "the runner wrote into /usr/share/starduel"
echo "ok: /usr/bin/starduel-headless as nobody: exit $theirs after $(grep -c . "$work/ours/hashes.txt") frames, each as the build's"

/usr/bin/starduel --help >"$work/help.txt" 2>&1 || fail "starduel --help: exit $?"
grep -q "^usage: starduel " "$work/help.txt" || fail "starduel --help: $(head -n 1 "$work/help.txt")"
echo "ok: /usr/bin/starduel --help"

apt-get remove -y -qq starduel >"$work/remove.log" 2>&1 || {
  cat "$work/remove.log"
  fail "apt-get remove failed"
}
installed=""
left=()
while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left ${left[*]}"
[ ! -e /usr/share/starduel ] || fail "apt-get remove left /usr/share/starduel"
state=$(dpkg-query -W -f='${Status}' starduel 2>/dev/null)
[[ -z "$state" || "$state" == *not-installed ]] || fail "dpkg still keeps starduel: $state"
echo "ok: apt-get remove: no file of the package left, dpkg keeps nothing of it"
echo "passed"
