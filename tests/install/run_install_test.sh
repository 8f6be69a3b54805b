#!/bin/bash
# The install into a temporary prefix, and the installed game.
#
#   run_install_test.sh BUILD_DIR
#
# cmake --install puts exactly the programs, the data files, the desktop
# entry, the icons, the metainfo and the manual pages in their places (none
# of the test-only tools); the icons are PNGs of their sizes; the desktop
# entry and the metainfo pass desktop-file-validate and appstreamcli
# validate, and the manual pages render without warnings (each where its
# tool is installed). Then the installed game, started from another folder
# under a virtual X server with XDG_DATA_HOME in a temporary folder, reaches
# the title menu and writes SHIPS.LOG and its screenshot into the user's
# folder (tests/window/run_installed_test.sh).
#
# Exit status 0 passed, 1 failed, 77 skipped (no virtual X server to run the
# installed game on; the checks before it have passed then).
set -u
# shellcheck source=SCRIPTDIR/../window/common.sh
source "$(dirname "$0")/../window/common.sh"

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$1
installed_test="$(dirname "$0")/../window/run_installed_test.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/starduel-install.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install failed"
}

expected=(
  bin/starduel
  bin/starduel-headless
  bin/starduel-relay
  share/applications/starduel.desktop
  share/icons/hicolor/128x128/apps/starduel.png
  share/icons/hicolor/32x32/apps/starduel.png
  share/icons/hicolor/64x64/apps/starduel.png
  share/man/man6/starduel-headless.6
  share/man/man6/starduel-relay.6
  share/man/man6/starduel.6
  share/metainfo/org.starduel.Starduel.metainfo.xml
  share/starduel/FONT6X6.JXV
  share/starduel/MEGALOGO.JXV
  share/starduel/NUM6X6.JXV
  share/starduel/PROJ.JXV
  share/starduel/SHD.JXV
  share/starduel/SHIPS.JXV
  share/starduel/WEAPONS.INI
)
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed.txt"
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected.txt"
diff "$work/expected.txt" "$work/installed.txt" || fail "the installed files differ (expected < > installed)"
[ -x "$prefix/bin/starduel" ] && [ -x "$prefix/bin/starduel-headless" ] ||
  fail "the programs are not executable"
for file in "$build"/data/*.JXV "$build/data/WEAPONS.INI"; do
  cmp -s "$file" "$prefix/share/starduel/$(basename "$file")" ||
    fail "share/starduel/$(basename "$file") differs from the build's"
done
echo "ok: cmake --install: the ${#expected[@]} files in their places, the data as built"

# png_size FILE: "WIDTHxHEIGHT" from a PNG's header, or nothing.
png_size() {
  local signature
  signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || return 0
  local b
  read -ra b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
for size in 32 64 128; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/starduel.png
  [ "$(png_size "$icon")" = "${size}x$size" ] || fail "the ${size}x$size icon is '$(png_size "$icon")'"
done
echo "ok: the icons are PNGs of 32, 64 and 128 pixels a side"

# The Exec and Icon of the desktop entry are what is installed.
desktop=$prefix/share/applications/starduel.desktop
grep -qx 'Exec=starduel' "$desktop" || fail "the desktop entry does not start starduel"
grep -qx 'Icon=starduel' "$desktop" || fail "the desktop entry's icon is not starduel"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1 || {
    cat "$work/desktop.txt"
    fail "desktop-file-validate"
  }
  [ ! -s "$work/desktop.txt" ] || {
    cat "$work/desktop.txt"
    fail "desktop-file-validate has remarks"
  }
  echo "ok: desktop-file-validate"
else
  echo "ok: (desktop-file-validate is not installed: not run)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.starduel.Starduel.metainfo.xml" \
    >"$work/metainfo.txt" 2>&1 || {
    cat "$work/metainfo.txt"
    fail "appstreamcli validate"
  }
  echo "ok: appstreamcli validate --no-net"
else
  echo "ok: (appstreamcli is not installed: not run)"
fi
if command -v man >/dev/null; then
  for page in starduel starduel-headless starduel-relay; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/$page.6" \
      >"$work/$page.txt" 2>"$work/$page.err" || fail "man could not render $page.6"
    [ ! -s "$work/$page.err" ] || {
      cat "$work/$page.err"
      fail "$page.6 renders with warnings"
    }
    grep -q "^NAME" "$work/$page.txt" || fail "$page.6 has no NAME section"
  done
  echo "ok: the manual pages render without warnings"
else
  echo "ok: (man is not installed: the pages are not rendered)"
fi

# The installed game, with the installed runner for the reference frame.
bash "$installed_test" "$prefix/bin/starduel" "$prefix/bin/starduel-headless" \
  "$prefix/share/starduel"
status=$?
[ "$status" -eq 0 ] || exit "$status"
echo "passed"
