// One frame of the duel: each player's turn in order, with steering, the key
// reads and the launches; the rest of a turn is in hit.cpp.
#include "duel/match.h"
#include "duel/turn.h"
#include "input/kbd.h"
#include "shell/random.h"

namespace {
// Fixed keys, the same whichever player holds them.
constexpr std::uint8_t kMissileKey = 0x36;  // Right Shift
constexpr std::uint8_t kFlareKey = 0x2D;    // X

enum KeyRole : std::size_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kFire = 4 };

constexpr std::uint16_t kTopLimit = 4;
constexpr std::uint16_t kBottomLimit = 180;
constexpr std::uint16_t kFlareDampStart = 20;
constexpr std::uint8_t kShotLimit = 255;

bool Held(std::uint8_t code) {
  return code < KeyState.size() && KeyState[code].load(std::memory_order_relaxed) != 0;
}

// With both keys of an axis held the first one wins, unless its limit is
// reached; then the ship steps back and forth by one pixel.
void Steer(Player& p) {
  if (Held(p.keys[kLeft]) && p.x > p.minX) {
    --p.x;
  } else if (Held(p.keys[kRight]) && p.x < p.maxX) {
    ++p.x;
  }
  if (Held(p.keys[kUp]) && p.y > kTopLimit) {
    --p.y;
  } else if (Held(p.keys[kDown]) && p.y < kBottomLimit) {
    ++p.y;
  }
}

// All 50 flares at once, spread over the ship's 16 by 16 square and
// drifting left; three draws per flare: 7, then 16 for x, then 16 for y.
void ReleaseFlares(Player& p) {
  p.flaresActive = 1;
  for (Flare& f : p.flares) {
    f.dx = -1;
    f.dy = static_cast<std::int16_t>(3 - Random(7));
    f.x = static_cast<std::int16_t>(p.x - Random(16));
    f.y = static_cast<std::int16_t>(Random(16) + p.y);
    p.flareDampTimer = kFlareDampStart;
  }
}

void LaunchMissile(Player& p) {
  p.missileActive = 1;
  p.missileX = static_cast<std::uint16_t>(p.x + p.muzzleDX);
  p.missileY = static_cast<std::uint16_t>(p.y + p.muzzleDY);
}

// The lowest free slot already lies at the muzzle; it moves for the first
// time later in this turn.
void FirePrimary(Player& p) {
  if (p.fireCounter < p.fireDelay) {
    ++p.fireCounter;
    return;
  }
  p.fireCounter = 0;
  for (Shot& s : p.shots) {
    if (s.active == 0) {
      s.active = 1;
      ++p.shotsInFlight;
      return;
    }
  }
}

void Launch(Player& p, bool fire) {
  if (p.flareReady != 0 && fire) ReleaseFlares(p);
  if (!fire || p.shotsInFlight >= kShotLimit) return;
  if (p.missileArmed != 0 && p.missileActive == 0 && p.hasMissile != 0) {
    LaunchMissile(p);
  } else if (p.missileArmed == 0 && p.flaresActive == 0) {
    FirePrimary(p);
  }
}

void Turn(std::uint8_t index) {
  Player& p = Players[index];
  Player& o = Players[1 - index];
  Steer(p);
  // Each key is read once per turn; the values hold for the whole turn.
  const bool fire = Held(p.keys[kFire]);
  p.missileArmed = Held(kMissileKey) && p.hasMissile != 0 ? 1 : 0;
  p.flareReady = Held(kFlareKey) && p.hasFlares != 0 && p.flaresActive == 0 ? 1 : 0;
  Launch(p, fire);
  MATCH_CatchMissile(p, o);
  MATCH_Fly(p, o, index);
  MATCH_MoveShots(p, o, index);
}
}  // namespace

// The first player's turn completes before the second's begins; a destroyed
// ship has no turn, and its shots, missile and flares stay where they are.
void MATCH_Update() {
  for (std::size_t index = 0; index < Players.size(); ++index) {
    if (Players[index].destroyed == 0) Turn(static_cast<std::uint8_t>(index));
  }
}
