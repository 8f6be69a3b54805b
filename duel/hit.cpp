// The second half of a player's turn: flares against the missile, the flight
// of flares, missile and shots, shot against shot, and the hits; with the
// box tests that decide every contact.
#include <algorithm>
#include <array>

#include "duel/debris.h"
#include "duel/match.h"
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

// The other side's active shots by 8 by 8 cell of the field, each cell's
// slots in index order, so that a shot is compared only with the few enemy
// shots that can lie under its top-left point. Coordinates beyond the grid
// wrap onto it; that only adds candidates, which the box test turns away.
struct ShotGrid {
  static constexpr int kColumns = 64;
  static constexpr int kRows = 32;
  static constexpr std::uint16_t kNone = 256;
  std::array<std::uint16_t, kColumns * kRows> head{};  // lowest slot in the cell
  std::array<std::uint16_t, 256> next{};               // next higher slot in its cell
};
ShotGrid Grid;

int CellOf(int x, int y) {
  return ((y >> 3) & (ShotGrid::kRows - 1)) * ShotGrid::kColumns +
         ((x >> 3) & (ShotGrid::kColumns - 1));
}

void FillGrid(const Player& o) {
  Grid.head.fill(ShotGrid::kNone);
  for (int l = static_cast<int>(o.shots.size()) - 1; l >= 0; --l) {
    const Shot& t = o.shots[static_cast<std::size_t>(l)];
    if (t.active == 0) continue;
    std::uint16_t& head = Grid.head[static_cast<std::size_t>(CellOf(t.x, t.y))];
    Grid.next[static_cast<std::size_t>(l)] = head;
    head = static_cast<std::uint16_t>(l);
  }
}

// The lowest slot of the cell below limit whose shot is still active and
// lies under s, or limit.
std::uint16_t FirstInCell(const Shot& s, const Player& o, int cell, std::uint16_t limit) {
  for (std::uint16_t l = Grid.head[static_cast<std::size_t>(cell)]; l < limit; l = Grid.next[l]) {
    const Shot& t = o.shots[l];
    if (t.active != 0 && HIT_ShotOnShot(s, t)) return l;
  }
  return limit;
}

// The lowest slot of O that s meets: the one the pass over all 256 slots in
// index order would find first. HIT_ShotOnShot needs t.x in s.x - 7 ..
// s.x - 1 and t.y in s.y - 5 .. s.y - 1, which lie in at most two columns
// and two rows of cells.
std::uint16_t FirstMet(const Shot& s, const Player& o) {
  if (s.x == 0 || s.y == 0) return ShotGrid::kNone;
  const int left = std::max(s.x - 7, 0) >> 3;
  const int right = (s.x - 1) >> 3;
  const int top = std::max(s.y - 5, 0) >> 3;
  const int bottom = (s.y - 1) >> 3;
  std::uint16_t found = ShotGrid::kNone;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      found = FirstInCell(s, o, CellOf(column << 3, row << 3), found);
    }
  }
  return found;
}

// Both shots end. The enemy slot goes back to its owner's muzzle at once, so
// that whichever turn fires it next starts it there.
void MeetEnemyShots(Shot& s, Player& p, Player& o) {
  const std::uint16_t l = FirstMet(s, o);
  if (l == ShotGrid::kNone) return;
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

bool HIT_ShipStruck(const Player& ship, std::uint16_t bx, std::uint16_t by) {
  if (ship.destroyed != 0) return false;
  const auto right = static_cast<std::uint16_t>(ship.x + 8);
  const auto lower = static_cast<std::uint16_t>(ship.y + 8);
  return HIT_PointInBox(bx, by, ship.x, ship.y) || HIT_PointInBox(bx, by, right, ship.y) ||
         HIT_PointInBox(bx, by, ship.x, lower) || HIT_PointInBox(bx, by, right, lower);
}

bool HIT_ShotOnShot(const Shot& s, const Shot& t) {
  return t.x < s.x && s.x < t.x + 8 && t.y < s.y && s.y < t.y + 6;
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
  FillGrid(o);  // O's shots only end during P's pass; they do not move
  for (Shot& s : p.shots) {
    if (s.active != 0) {
      MoveShot(s, p, o, index);
    } else {
      PlaceAtMuzzle(s, p);
    }
  }
}
