// The second half of a player's turn: flares against the missile, the flight
// of flares, missile and shots, shot against shot, and the hits; with the
// box tests that decide every contact.
#include "duel/debris.h"
#include "duel/match.h"
#include "duel/shot_index.h"
#include "duel/turn.h"
#include "gfx/jxv.h"

namespace {
constexpr std::uint16_t kFlareDampRestart = 20;

bool FlareInsideScreen(const Flare& f) { return f.x > 0 && f.x < 320 && f.y > 0 && f.y < 200; }

// Bounds inclusive: the flare lies on the missile's 7 by 5 core.
bool FlareCatchesMissile(const Flare& f, const Player& owner) {
  const int mx = owner.missileX;
  const int my = owner.missileY;
  return mx <= f.x && f.x <= mx + 6 && my <= f.y && f.y <= my + 4;
}

void MoveFlares(Player& p) {
  for (Flare& f : p.flares) {
    f.x = static_cast<std::int16_t>(f.x + f.dx);
    f.y = static_cast<std::int16_t>(f.y + f.dy);
    // One countdown for all flares: every 21st flare step damps its flare.
    if (p.flareDampTimer > 0) {
      --p.flareDampTimer;
    } else {
      p.flareDampTimer = kFlareDampRestart;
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
  const bool staysInField = s.x + 8 < 320 - v && s.x > Magnitude(v);
  if (staysInField && !struck && s.active != 0) {
    s.x = static_cast<std::uint16_t>(s.x + v);
    return;
  }
  if (struck) TakeHit(o, index);
  Deactivate(s, p);
  PlaceAtMuzzle(s, p);
}
}  // namespace

bool HIT_PointInBox(std::uint16_t bx, std::uint16_t by, std::uint16_t px, std::uint16_t py) {
  return bx < px && px < bx + 8 && by < py && py < by + 8;
}

// The four points are the corners of two columns and two rows: one of them
// lies inside when a column and a row both do.
bool HIT_ShipStruck(const Player& ship, std::uint16_t bx, std::uint16_t by) {
  if (ship.destroyed != 0) return false;
  const auto right = static_cast<std::uint16_t>(ship.x + 8);
  const auto lower = static_cast<std::uint16_t>(ship.y + 8);
  const bool column = (bx < ship.x && ship.x < bx + 8) || (bx < right && right < bx + 8);
  const bool row = (by < ship.y && ship.y < by + 8) || (by < lower && lower < by + 8);
  return column && row;
}

bool FLARES_AllGone(const Player& player) {
  for (const Flare& f : player.flares) {
    if (FlareInsideScreen(f)) return false;
  }
  return true;
}

void MATCH_DestroyShip(Player& victim) {
  DEBRIS_Start(victim.x, victim.y, JXV_Frame(ShipImages, 0, 16, 16));
  victim.hull = 0;
  victim.destroyed = 1;
}

// Every flare, on the screen or not, is compared with the other side's
// missile, whether or not it flies; the flare flies on.
void MATCH_CatchMissile(Player& p, Player& o) {
  if (p.flaresActive == 0) return;
  for (const Flare& f : p.flares) {
    if (FlareCatchesMissile(f, o)) o.missileActive = 0;
  }
}

void MATCH_Fly(Player& p, Player& o, std::uint8_t index) {
  if (p.flaresActive != 0) {
    MoveFlares(p);
  } else if (p.hasMissile != 0 && p.missileActive != 0) {
    MoveMissile(p, o, index);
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
