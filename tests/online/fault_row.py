#!/usr/bin/env python3
"""One row of the online fault table from the two sides' session stats.

  fault_row.py --header [--via]
  fault_row.py RTT MEASURED JITTER LOSS HOST_STATS GUEST_STATS HOST_STATUS GUEST_STATUS SAME [VIA]

RTT, JITTER and LOSS are what the case asked of the network, MEASURED the
ping's average round trip ("-" when every ping was lost), the stats files
the runners' --online-stats lines (a missing or empty one counts as zeros),
the statuses the runners' exit statuses and SAME 1 when the two replays are
byte for byte the same. Each figure is given as host / guest. A run that
ended with status 7 or replays that differ is a desync. VIA, when given, is
one more column: what carried the datagrams (the pages' relay or direct
link, host / guest). The exit status is 0 when the case played through
cleanly, 1 when not.
"""
import json
import sys

TICKS_PER_SECOND = 70.086  # the emulated display's refresh rate
DIFFERS = 7

HEADER = (
    "| round trip asked / ping (ms) | jitter (ms) | loss (%) | input delay menus / match "
    "| frames re-run /s | stalls /min | stall time (ms /min) | longest rollback "
    "| held back /min | desyncs |\n"
    "|---|---|---|---|---|---|---|---|---|---|"
)


def load(path):
    try:
        with open(path) as f:
            return json.loads(f.readline())
    except (OSError, ValueError):
        return {}


def per(stats, key, seconds):
    """The stat per `seconds` of the side's ticks, at the display's rate."""
    ticks = stats.get("ticks", 0)
    if ticks == 0:
        return "-"
    return f"{stats.get(key, 0) * seconds * TICKS_PER_SECOND / ticks:.1f}"


def match_rate(stats, key):
    """The stat per second of match time."""
    ticks = stats.get("matchTicks", 0)
    if ticks == 0:
        return "-"
    return f"{stats.get(key, 0) * TICKS_PER_SECOND / ticks:.1f}"


def pair(host, guest, figure):
    return f"{figure(host)} / {figure(guest)}"


def main():
    if sys.argv[1:2] == ["--header"]:
        if sys.argv[2:] == ["--via"]:
            title, rule = HEADER.split("\n")
            print(f"{title} carried by |\n{rule}---|")
        else:
            print(HEADER)
        return 0
    rtt, measured, jitter, loss, host_file, guest_file, host_status, guest_status, same = sys.argv[1:10]
    via = sys.argv[10:11]
    host, guest = load(host_file), load(guest_file)
    statuses = (int(host_status), int(guest_status))
    desyncs = int(DIFFERS in statuses or same != "1")
    delays = f"{host.get('menuDelay', '-')} / {host.get('matchDelay', '-')}"
    if (guest.get("menuDelay"), guest.get("matchDelay")) != (host.get("menuDelay"), host.get("matchDelay")):
        delays += f" (guest {guest.get('menuDelay', '-')} / {guest.get('matchDelay', '-')})"
    cells = [
        f"{rtt} / {measured}", jitter, loss, delays,
        pair(host, guest, lambda s: match_rate(s, "replayedFrames")),
        pair(host, guest, lambda s: per(s, "stalls", 60)),
        pair(host, guest, lambda s: per(s, "stallMs", 60)),
        pair(host, guest, lambda s: str(s.get("longestRollback", "-"))),
        pair(host, guest, lambda s: per(s, "syncWaits", 60)),
        str(desyncs),
    ]
    if statuses != (0, 0):
        cells[-1] += f" (status {statuses[0]} / {statuses[1]})"
    cells += via
    print("| " + " | ".join(cells) + " |")
    return 0 if statuses == (0, 0) and desyncs == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
