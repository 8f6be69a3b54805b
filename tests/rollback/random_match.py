#!/usr/bin/env python3
"""Writes a runner script of two long matches of random play, the same for
the same seed: a quick match of busy play (shots, the missile, the flares)
until well after the first kill, then a custom weapon combat that fires for
a while, then flies on without firing until the round clock has run out.

    random_match.py SEED > FILE
"""
import random
import sys

FIRST = ["Up", "Down", "Left", "Right", "LCtrl", "RShift"]
SECOND = ["W", "S", "A", "D", "LAlt", "X"]
FIRE = {"LCtrl", "LAlt"}


def play(rng, lines, start, frames, rate, keys):
    """Random presses and releases of the keys from frame start on; every
    key let go at the end. Returns the frame after the last event."""
    held = set()
    frame = start
    for frame in range(start, start + frames):
        if rng.random() >= rate:
            continue
        key = rng.choice(keys)
        if key in held:
            held.discard(key)
            lines.append(f"{frame} up {key}")
        else:
            held.add(key)
            lines.append(f"{frame} down {key}")
    frame += 1
    for key in sorted(held):
        lines.append(f"{frame} up {key}")
    return frame + 1


def leave(lines, frame):
    lines.append(f"{frame} down Esc")
    lines.append(f"{frame + 3} up Esc")
    return frame + 30


def main():
    seed = int(sys.argv[1])
    rng = random.Random(seed)
    lines = ["# random play, seed %d" % seed, "5 tap Enter", "15 type \\n", "25 type \\n"]
    busy = FIRST + SECOND + sorted(FIRE) * 2
    frame = play(rng, lines, 40, 3000, 0.25, busy)
    frame = leave(lines, frame)
    # CUSTOM WEAPON COMBAT: each pilot's row two down, full shields.
    menu = [(0, "tap Down"), (10, "tap Enter"), (30, "type \\n"), (50, "type \\n"),
            (70, "tap Down"), (80, "tap Down"), (120, "tap Enter"), (140, "tap Down"),
            (150, "tap Down"), (200, "tap Enter")]
    for offset, event in menu:
        lines.append(f"{frame + offset} {event}")
    start = frame + 230
    frame = play(rng, lines, start, 700, 0.08, busy)
    # The ships fly on without firing until the 90 seconds, at 70 frames a
    # second, have run out.
    moves = [key for key in FIRST + SECOND if key not in FIRE]
    frame = play(rng, lines, frame, start + 90 * 70 - frame, 0.08, moves)
    frame = leave(lines, frame + 200)
    print("\n".join(lines))
    print(f"# the run ends at frame {frame + 100}")


main()
