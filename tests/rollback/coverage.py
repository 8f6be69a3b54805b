#!/usr/bin/env python3
"""Checks that a run's state lines (--state) show what the rollback test is
to cover: two matches, the second with other weapons than the standard
ones; shots, the missile and the flares in flight; a ship shot down and its
debris; and the round clock run out.

    coverage.py STATE_FILE
"""
import json
import sys


def main():
    seen = set()
    matches = 0
    in_match = False
    for line in open(sys.argv[1], encoding="utf-8"):
        state = json.loads(line)
        if state["kbdInstalled"] and not in_match:
            matches += 1
        in_match = state["kbdInstalled"] == 1
        if not in_match:
            continue
        players = state["players"]
        if any(p["shots"] for p in players):
            seen.add("shots")
        if any(p["missileActive"] for p in players):
            seen.add("missile")
        if any(p["flaresActive"] for p in players):
            seen.add("flares")
        if state["matchResult"] != 255:
            seen.add("kill")
        if any(d[2] != 0 for d in state["debris"]):
            seen.add("debris")
        if state["roundClock"] == 0:
            seen.add("timeout")
        if players[0]["weaponName"] != "PHASER" or players[1]["weaponName"] != "PULSE LASER":
            seen.add("custom weapons")
    wanted = {"shots", "missile", "flares", "kill", "debris", "timeout", "custom weapons"}
    missing = sorted(wanted - seen)
    if matches < 2 or missing:
        print(f"the run does not cover: {', '.join(missing) or 'two matches'}")
        return 1
    return 0


sys.exit(main())
