#!/bin/bash
# Online play between two real windows: the host's and the guest's, each
# under a virtual X server of its own, on 127.0.0.1, played with xdotool's
# key events. The guest's Down at the title menu is dropped (the host drives
# it) and the host's Enter starts the quick match; each player types a name
# in the box that serves them (the guest's letters in the host's box are
# dropped); both fly with keys of both key sets, then fire; the guest
# leaves the match with Esc and the host chooses EXIT. Both windows end
# with 0 and a complete SHIPS.LOG, their replays are the same byte for
# byte, each plays in the headless runner with status 0, and the match line
# names the typed names.
#
#   run_online_test.sh STARDUEL HEADLESS DATA_DIR [SHOTS_DIR]
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
# shellcheck source=SCRIPTDIR/online.sh
source "$(dirname "$0")/online.sh"

# Both windows, at the title menu.
both_at_title() {
  local name
  for name in host guest; do
    at "$name"
    wait_for "$name-$1" "the $name's title menu" "${2:-online_title_shown}"
  done
}

# The guest's Down is dropped: both windows keep the highlight on the first
# item, and the host's Enter opens the first name box on both.
guest_cannot_drive() {
  at guest
  keys Down
  sleep 0.5
  both_at_title title-kept highlight_as
  echo "ok: the guest's Down at the title menu changed nothing on either window"
  at host
  keys Return
  local name
  for name in host guest; do
    at "$name"
    wait_for "$name-names1" "the first name box on the $name's window" name_box_shown "$ref_names1"
  done
  echo "ok: the host's Enter opened the quick match's first name box on both windows"
}

# The names: the host types in the first box (what the guest types there
# is dropped), the guest in the second, once it is there.
type_names() {
  at guest
  timeout "$kTool" xdotool type --delay 40 zz || fail "xdotool could not type zz"
  at host
  enter_name 6 ace
  at guest
  wait_for guest-names2 "the second name box on the guest's window" name_box_shown "$ref_names2"
  at host
  snap host-names2 || fail "no screenshot of the host's window"
  shots_side_by_side names2
  at guest
  enter_name 5 bob
  at host
  wait_for host-start "the match on the host's window" match_started
  at guest
  wait_for guest-start "the match on the guest's window" match_started
  echo "ok: each player typed a name in their own box, and the match began on both"
}

# Both fly with keys of both key sets (the host's fly the left ship down
# and right, the guest's the right ship up and left), and then fire; the
# ships are where the keys took them on both windows once the note is gone.
fly() {
  at host
  hold Down d
  at guest
  hold Up a
  sleep 0.5
  at host
  timeout "$kTool" xdotool keydown Control_R Alt_L || fail "xdotool could not hold fire keys"
  at guest
  timeout "$kTool" xdotool keydown Control_R Alt_L || fail "xdotool could not hold fire keys"
  sleep 4
  local name
  for name in host guest; do
    at "$name"
    wait_for "$name-match" "both ships flown, on the $name's window" match_flown
  done
  for name in host guest; do
    at "$name"
    timeout "$kTool" xdotool keyup Down d Up a Control_R Alt_L || fail "xdotool could not release keys"
  done
  held=()
  shots_side_by_side match
  echo "ok: both pilots flew and fired with both key sets, as both windows show"
}

[ $# -ge 3 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR [SHOTS_DIR]"
STARDUEL=$1 HEADLESS=$2 DATA=$3 SHOTS=${4:-}
[ -d "$DATA" ] || fail "no data folder $DATA"
[ -z "$SHOTS" ] || mkdir -p "$SHOTS" || fail "cannot make $SHOTS"
start_work starduel-online
start_servers
make_online_references

start_both quick
both_at_title title
shots_side_by_side title
guest_cannot_drive
shots_side_by_side names1
type_names
fly
at guest
press_esc
both_at_title title-2
at host
keys Down Down Down Down Down Return
for name in host guest; do
  end_side "$name" 30 "reach EXIT"
  expect_clean_end "${side_dir[$name]}" "the $name's window, to EXIT" 2
done
cmp "$work/quick-host.replay" "$work/quick-guest.replay" || fail "the two windows' replays differ"
echo "ok: the two windows' replays are the same, byte for byte"
for name in host guest; do plays_clean "$work/quick-$name.replay" "the $name's replay"; done
grep -q '^# match [0-9]* "ACE" "BOB" left$' "$work/quick-host.replay" ||
  fail "no match line for the match left with Esc: $(grep '^# match' "$work/quick-host.replay")"
echo "ok: the replay's match line names ACE and BOB"
echo "passed"
