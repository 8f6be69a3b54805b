// One frame of the duel: each player's turn in order. The first half of a
// turn steers, reads the keys and launches; the second half catches the
// missile with the flares, flies flares, missile and shots, and carries out
// the hits.
#include "base/random.h"
#include "base/scancodes.h"
#include "base/screen.h"
#include "duel/debris.h"
#include "duel/flares.h"
#include "duel/hit.h"
#include "duel/match.h"
#include "gfx/jxv.h"
#include "input/kbd.h"

namespace {
// Fixed keys, the same whichever player holds them.
constexpr std::uint8_t kMissileKey = kScanRShift;
constexpr std::uint8_t kFlareKey = kScanX;

enum KeyRole : std::size_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kFire = 4 };

constexpr std::uint16_t kTopLimit = 4;
constexpr std::uint16_t kBottomLimit = 180;
constexpr std::uint16_t kFlareDampCount = 20;  // the flares' shared countdown starts here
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
    p.flareDampTimer = kFlareDampCount;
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

// Bounds inclusive: the flare lies on the missile's 7 by 5 core.
bool FlareCatchesMissile(const Flare& f, const Player& owner) {
  const int mx = owner.missileX;
  const int my = owner.missileY;
  return mx <= f.x && f.x <= mx + 6 && my <= f.y && f.y <= my + 4;
}

// Every flare of P, on the screen or not, is compared with O's missile,
// whether or not it flies; the flare flies on.
void CatchMissile(const Player& p, Player& o) {
  if (p.flaresActive == 0) return;
  for (const Flare& f : p.flares) {
    if (FlareCatchesMissile(f, o)) o.missileActive = 0;
  }
}

void MoveFlares(Player& p) {
  for (Flare& f : p.flares) {
    f.x = static_cast<std::int16_t>(f.x + f.dx);
    f.y = static_cast<std::int16_t>(f.y + f.dy);
    // One countdown for all flares: every 21st flare step damps its flare.
    if (p.flareDampTimer > 0) {
      --p.flareDampTimer;
    } else {
      p.flareDampTimer = kFlareDampCount;
      if (f.dy > 0) {
        --f.dy;
      } else if (f.dy < 0) {
        ++f.dy;
      }
    }
  }
  if (FLARES_AllGone(p)) p.flaresActive = 0;
}

void MoveMissile(Player& p, Player& o, std::uint8_t index) {
  if (p.missileX + 8 < 319) {
    ++p.missileX;
  } else {
    p.missileActive = 0;
  }
  // Steers on every second frame towards the middle of the target's height.
  if (p.missileSteerPhase < 1) {
    p.missileSteerPhase = 1;
  } else {
    p.missileSteerPhase = 0;
    const auto target = static_cast<std::uint16_t>(o.y + 4);
    if (target > p.missileY) {
      ++p.missileY;
    } else if (target < p.missileY) {
      --p.missileY;
    }
  }
  if (HIT_ShipStruck(o, p.missileX, p.missileY)) {
    p.missileActive = 0;
    MATCH_DestroyShip(o);
    MatchResult = index;
  }
}

// The flight of P's flares, or else of P's missile, which may destroy O.
void Fly(Player& p, Player& o, std::uint8_t index) {
  if (p.flaresActive != 0) {
    MoveFlares(p);
  } else if (p.hasMissile != 0 && p.missileActive != 0) {
    MoveMissile(p, o, index);
  }
}

int Magnitude(std::int8_t v) { return v < 0 ? -v : v; }

void PlaceAtMuzzle(Shot& s, const Player& owner) {
  s.x = static_cast<std::uint16_t>(owner.x + owner.muzzleDX);
  s.y = static_cast<std::uint16_t>(owner.y + owner.muzzleDY);
}

void Deactivate(Shot& s, Player& owner) {
  if (s.active == 0) return;
  s.active = 0;
  if (owner.shotsInFlight > 0) --owner.shotsInFlight;
}

// Shield first, then hull; the strike that finds hull 1 destroys the ship.
void TakeHit(Player& o, std::uint8_t shooter) {
  if (o.shieldLevel > 0) {
    --o.shieldLevel;
  } else if (o.hull > 1) {
    --o.hull;
  } else {
    MATCH_DestroyShip(o);
    MatchResult = shooter;
  }
}

// Both shots end. The enemy slot goes back to its owner's muzzle at once, so
// that whichever turn fires it next starts it there.
void MeetEnemyShots(Shot& s, Player& p, Player& o) {
  const std::uint16_t l = HIT_FirstShotUnder(s, o);
  if (l == kNoShot) return;
  Shot& t = o.shots[l];
  Deactivate(s, p);
  Deactivate(t, o);
  PlaceAtMuzzle(t, o);
}

// A shot the enemy has just met may still strike the ship in this pass;
// either way it then waits at the muzzle like every inactive slot.
void MoveShot(Shot& s, Player& p, Player& o, std::uint8_t index) {
  MeetEnemyShots(s, p, o);
  const bool struck = HIT_ShipStruck(o, s.x, s.y);  // before the shot moves
  const std::int8_t v = p.shotVelocity;             // signed: the sums below sign-extend it
  const bool staysInField = s.x + 8 < kScreenWidth - v && s.x > Magnitude(v);
  if (staysInField && !struck && s.active != 0) {
    s.x = static_cast<std::uint16_t>(s.x + v);
    return;
  }
  if (struck) TakeHit(o, index);
  Deactivate(s, p);
  PlaceAtMuzzle(s, p);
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
  CatchMissile(p, o);
  Fly(p, o, index);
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

void MATCH_MoveShots(Player& p, Player& o, std::uint8_t index) {
  HIT_IndexShots(o);  // O's shots only end during P's pass; they do not move
  for (Shot& s : p.shots) {
    if (s.active != 0) {
      MoveShot(s, p, o, index);
    } else {
      PlaceAtMuzzle(s, p);
    }
  }
}

void MATCH_DestroyShip(Player& victim) {
  DEBRIS_Start(victim.x, victim.y, JXV_Frame(ShipImages, 0, 16, 16));
  victim.hull = 0;
  victim.destroyed = 1;
}
