#!/usr/bin/env python3
"""Random key scripts for the two sides of an online run.

Both machines number their frames alike, so the two scripts can keep to one
timeline of rounds: the host picks a quick or a custom match (now and then
toggling an option first), each player types a random name (the guest again
and again, as its box may open late), then both fly at random: keys of
either set held for random spans, fire, missile and flares. The round ends
with Esc from one side or the other, and after the last round the host
chooses EXIT, which ends the run on both machines.

  make_scripts.py SEED ROUNDS HOST_SCRIPT GUEST_SCRIPT [host|guest]

With a last word, that side's player leaves in the middle of the last
round's match instead (the script's quit, as closing the window): both
machines then shut down there.
"""
import random
import sys

ROUND = 1300            # frames per round
FLIGHT = (300, 1150)    # the part of a round the pilots fly
MENU_EXIT = 5
FLIGHT_KEYS = ["Up", "Down", "Left", "Right", "RCtrl", "LCtrl", "RShift",
               "W", "S", "A", "D", "LAlt", "X", "LShift"]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ "


def name(rng):
    return "".join(rng.choice(LETTERS) for _ in range(rng.randint(0, 10)))


def flight(rng, start, end, out):
    """Random holds of flight keys between the frames start and end."""
    frame = start
    while frame < end:
        key = rng.choice(FLIGHT_KEYS)
        hold = rng.randint(1, 90)
        out.append((frame, f"down {key}"))
        out.append((min(frame + hold, end), f"up {key}"))
        frame += rng.randint(1, 25)


def menu_moves(rng, highlight, target, frame, out):
    """Taps of Up or Down from the highlighted item to the target item."""
    step = "Down" if target > highlight else "Up"
    for _ in range(abs(target - highlight)):
        out.append((frame, f"tap {step}"))
        frame += 6
    return frame


def make(seed, rounds, leaver=None):
    rng = random.Random(seed)
    host, guest = [], []
    highlight = 0
    for r in range(rounds):
        start = 60 + r * ROUND
        frame = start
        # Now and then an option toggled (retrace, timer) before the match.
        if rng.random() < 0.2:
            option = rng.choice([2, 3])
            frame = menu_moves(rng, highlight, option, frame, host)
            host.append((frame, "tap Enter"))
            frame += 12
            highlight = option
        match = 1 if rng.random() < 0.3 else 0
        frame = menu_moves(rng, highlight, match, frame, host)
        host.append((frame, "tap Enter"))
        highlight = match
        host.append((frame + 40, "type " + name(rng) + "\\n"))
        for k in range(4):
            guest.append((start + 90 + 40 * k, "type " + name(rng) + "\\n"))
        if match == 1:
            # Each selection: a few moves, then Enter (the guest's again and again).
            for k in range(3):
                host.append((start + 200 + 10 * k, f"tap {rng.choice(['Up', 'Down'])}"))
            host.append((start + 235, "tap Enter"))
            for k in range(3):
                guest.append((start + 250 + 12 * k, f"tap {rng.choice(['Up', 'Down'])}"))
                guest.append((start + 256 + 12 * k, "tap Enter"))
        flight(rng, start + FLIGHT[0], start + FLIGHT[1], host)
        flight(rng, start + FLIGHT[0], start + FLIGHT[1], guest)
        # Esc held for a few frames (the match looks at it once a frame).
        leaver = host if rng.random() < 0.5 else guest
        other = guest if leaver is host else host
        for side, at in ((leaver, start + FLIGHT[1] + 20), (other, start + FLIGHT[1] + 60)):
            side.append((at, "down Esc"))
            side.append((at + 4, "up Esc"))
    if leaver is not None:
        side = host if leaver == "host" else guest
        side.append((60 + (rounds - 1) * ROUND + (FLIGHT[0] + FLIGHT[1]) // 2, "quit"))
        return host, guest
    frame = 60 + rounds * ROUND
    frame = menu_moves(rng, highlight, MENU_EXIT, frame, host)
    host.append((frame, "tap Enter"))
    return host, guest


def write(path, events):
    events.sort(key=lambda e: e[0])
    with open(path, "w") as f:
        for frame, action in events:
            f.write(f"{frame} {action}\n")


def main():
    seed, rounds = int(sys.argv[1]), int(sys.argv[2])
    host, guest = make(seed, rounds, sys.argv[5] if len(sys.argv) > 5 else None)
    write(sys.argv[3], host)
    write(sys.argv[4], guest)


if __name__ == "__main__":
    main()
