#!/bin/bash
# Online play between two real windows (see run_online_test.sh), the guest
# lost in the middle of a match: (a) its window closed, (b) it is killed
# with SIGKILL, (c) its network cut by an nftables rule that drops the
# run's UDP packets on the loopback. Each time the host's window shows the
# message over its picture and ends within 6 s of the event: with 0 and
# "the other player left the online run" for (a), with 6 and a message
# naming why for (b) and (c). The host's replay is kept to its end line and
# plays in the headless runner with status 0.
#
#   run_online_disconnect_test.sh STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]
#
# As root the test runs in a network namespace of its own (unshare -n)
# with only its loopback up, so that the rule of (c) changes nothing of the
# machine's own firewall; without root or nft, (c) is skipped.
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
if [ -z "${STARDUEL_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
  unshare -n true 2>/dev/null; then
  exec env STARDUEL_NETNS=1 unshare -n -- bash "$0" "$@"
fi
# shellcheck source=SCRIPTDIR/online.sh
source "$(dirname "$0")/online.sh"

readonly kEndLimitMs=6000 # how soon after the event the host's window must end
# What the host's window says when the guest is gone without a word.
readonly kLost="the other side went silent for 5 s: the online run ends|the other side's connection ended: the online run ends"
snapper_pid=""
helper_pids=(snapper_pid)

# The online note over the top of the picture: the strip hides what the
# game draws there, so every lit pixel in it is the note's white text.
note_shown() {
  local lit_count white_count
  lit_count=$(lit "$1" "0,0 319,9")
  white_count=$(white "$1" "0,0 319,9")
  why="$white_count white of $lit_count lit pixels in the strip"
  [[ "$lit_count$white_count" =~ ^[0-9]+$ ]] || return 1
  [ "$white_count" -ge 100 ] && [ "$((lit_count - white_count))" -le 20 ]
}

no_note() { ! note_shown "$1"; }

# to_match NAME: both windows started and in a quick match with the names
# offered, run for long enough that the match's own note has gone.
to_match() {
  start_both "$1"
  at host
  wait_for "$1-host-title" "the host's title menu" online_title_shown
  keys Return Return
  at guest
  wait_for "$1-guest-names2" "the second name box" name_box_shown "$ref_names2"
  keys Return
  at host
  wait_for "$1-host-start" "the match on the host's window" match_started
  sleep 4.5
  wait_for "$1-host-playing" "the match without a note" no_note
}

# host_ends NAME: waits for the host's window to end while another process
# takes screenshots of it; elapsed is the time from event_at in ms, and
# note_seen the last screenshot that showed the note, if any.
host_ends() {
  local deadline=$((SECONDS + kWait)) i x y width height
  at host
  # The screen, not the window: a screenshot of a window that goes meanwhile
  # waits until it is killed, holding the X server the window's end needs.
  local place
  place=$(timeout "$kTool" xdotool getwindowgeometry --shell "$window" |
    sed -n 's/^[XYWIDTHEG]*=//p' | paste -s -d ' ')
  read -r x y width height <<<"$place"
  (
    count=0
    while [ ! -e "$work/$1.ended" ]; do
      count=$((count + 1))
      timeout "$kTool" import -window root "$work/$1-end-$count.png" 2>/dev/null &&
        convert "$work/$1-end-$count.png" -crop "${width}x$height+$x+$y" +repage \
          -sample '320x200!' "$work/$1-end-$count.s.png"
      sleep 0.1
    done
    echo "$count" >"$work/$1.shots"
  ) &
  snapper_pid=$!
  while kill -0 "$game_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.02; done
  elapsed=$(($(now_ms) - event_at))
  : >"$work/$1.ended"
  wait "$snapper_pid"
  snapper_pid=""
  end_side host
  note_seen=""
  for ((i = 1; i <= $(cat "$work/$1.shots"); i++)); do
    [ -e "$work/$1-end-$i.s.png" ] && note_shown "$work/$1-end-$i.s.png" && note_seen=$work/$1-end-$i
  done
}

# disconnect NAME STATUS MESSAGE: after the event (event_at set), the host
# ends within the limit, with STATUS and the MESSAGE (a pattern) on
# standard error and over its picture, and its replay plays clean.
disconnect() {
  local name=$1 status=$2 message=$3 said
  host_ends "$name"
  said=$(side_err host)
  [ "${side_status[host]}" -eq "$status" ] ||
    fail "$name: the host's window ended with ${side_status[host]}, not $status: $said"
  grep -Eq "^starduel: ($message)\$" <<<"$said" || fail "$name: the host's window said '$said'"
  [ "$elapsed" -le "$kEndLimitMs" ] ||
    fail "$name: the host's window ended $elapsed ms after the event ($said)"
  [ -n "$note_seen" ] || fail "$name: no screenshot of the host's window showed the message"
  [ -z "$SHOTS" ] || cp "$note_seen.png" "$SHOTS/window-online-$name.png"
  echo "ok: $name: the host's window showed '${said#starduel: }' and ended with $status," \
    "$elapsed ms after the event"
  plays_clean "$work/$name-host.replay" "$name: the host's replay"
  [ -z "${side_pid[guest]}" ] || end_side guest
}

# (a) The guest's window closed as a window manager closes it.
closed() {
  to_match closed
  at guest
  event_at=$(now_ms)
  "$CLOSE_WINDOW" "$window" || fail "closed: the guest's window could not be closed"
  disconnect closed 0 "the other player left the online run"
  [ "${side_status[guest]}" -eq 0 ] || fail "closed: the guest's window ended with ${side_status[guest]}"
}

# (b) The guest killed.
killed() {
  to_match killed
  at guest
  event_at=$(now_ms)
  kill -s KILL "$game_pid"
  wait "$game_pid" 2>/dev/null
  side_pid[guest]=""
  disconnect killed 6 "$kLost"
}

# (c) The guest's network cut: the run's packets dropped on the loopback.
cut() {
  if [ -z "${STARDUEL_NETNS:-}" ] || ! command -v nft >/dev/null; then
    echo "SKIP: the network cut needs root, unshare and nft"
    return 0
  fi
  to_match cut
  event_at=$(now_ms)
  nft -f - <<EOF || fail "cut: nft did not take the rule"
table inet starduel_cut {
  chain input {
    type filter hook input priority 0; policy accept;
    udp dport $port drop
    udp sport $port drop
  }
}
EOF
  disconnect cut 6 "$kLost"
  [ "${side_status[guest]}" -eq 6 ] || fail "cut: the guest's window ended with ${side_status[guest]}"
  nft delete table inet starduel_cut || fail "cut: nft did not remove the rule"
}

[ $# -ge 4 ] || fail "usage: $0 STARDUEL HEADLESS DATA_DIR CLOSE_WINDOW [SHOTS_DIR]"
STARDUEL=$1 HEADLESS=$2 DATA=$3 CLOSE_WINDOW=$4 SHOTS=${5:-}
[ -d "$DATA" ] || fail "no data folder $DATA"
[ -x "$CLOSE_WINDOW" ] || skip "the close_window helper was not built"
[ -z "$SHOTS" ] || mkdir -p "$SHOTS" || fail "cannot make $SHOTS"
if [ -n "${STARDUEL_NETNS:-}" ]; then
  ip link set lo up || fail "the loopback of the test's network namespace is not up"
  echo "ok: in a network namespace of its own"
fi
start_work starduel-online-cut
start_servers
make_online_references
closed
killed
cut
echo "passed"
