// The pilot in the duel. It acts on the frame it saw its level's reaction
// time ago, and on what it knows of its own ship without looking (the keys
// it has held since): it holds its level's row relative to the other ship
// (a few rows above it, where its shots strike and the other's pass below,
// for the levels that know it) and fires, dodges the threats its level
// knows, uses the missile or the flares as its level does, and late in the
// round reads the status lines.
#include <algorithm>
#include <cstdlib>

#include "pilot/record.h"

namespace {
constexpr std::int32_t kTopY = 4;
constexpr std::int32_t kBottomY = 180;
constexpr std::int32_t kMuzzleY = 4;  // shots leave 4 below the ship's top
constexpr std::int32_t kShipSize = 16;
constexpr std::int32_t kStrikeReach = 7;       // a shot strikes within 7 rows of the ship's top
constexpr std::int32_t kNewTargetRows = 12;    // the other ship moved this far: a new aim
constexpr std::int32_t kBelowReach = 13;       // rows below the other ship its shots miss
constexpr std::uint16_t kLateSeconds = 30;     // the round's last half minute
constexpr std::uint32_t kMissingFrames = 140;  // two seconds without a strike: aim anew
constexpr std::uint32_t kPauseFrames = 35;     // a new pause every half second

struct Situation {
  std::int32_t myX, myY;        // where its ship is now, as it knows it
  std::int32_t theirX, theirY;  // where the other ship will be, as it guesses
  const SeenShip* me;
  const SeenShip* them;
};

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(high, value));
}

// Its own ship: as seen, plus the moves its keys made since.
void KnowOwnShip(const Pilot& pilot, const SeenShip& seen, Situation& s) {
  const std::uint8_t late = pilot.pause;
  s.myX = seen.x;
  s.myY = seen.y;
  for (std::uint8_t i = 1; i <= late; ++i) {  // [0] is this frame's, still to come
    s.myX += pilot.movedX[i];
    s.myY += pilot.movedY[i];
  }
  const Player& player = Players[pilot.index];
  s.myX = Clamp(s.myX, player.minX, player.maxX);
  s.myY = Clamp(s.myY, kTopY, kBottomY);
}

// The other ship: where it was seen, carried on as it was moving.
void GuessOtherShip(const Pilot& pilot, const SeenShip& seen, const SeenShip& before,
                    Situation& s) {
  const std::int32_t late = pilot.pause;
  s.theirX = seen.x;
  s.theirY = Clamp(seen.y + (seen.y - before.y) * late, kTopY, kBottomY);
}

// A shot at row `shotY` strikes a ship whose top is at `shipY`.
bool InStrikeBand(std::int32_t shotY, std::int32_t shipY) {
  const std::int32_t d = shotY - shipY;
  return d >= -kStrikeReach && d <= kStrikeReach && d != 0;
}

// The nearest enemy shot that will strike the ship where it is, within the
// level's warning: which way to leave its band (or 0).
std::int8_t DodgeShots(const Pilot& pilot, const Situation& s) {
  const std::uint8_t warning = pilot.level->shotWarningFrames;
  if (warning == 0) return 0;
  // A signed velocity, not a character.
  const std::int32_t v = s.them->shotVelocity;  // NOLINT(bugprone-signed-char-misuse)
  if (v == 0) return 0;
  std::int32_t nearest = warning + 1;
  std::int32_t shotY = 0;
  for (std::uint16_t i = 0; i < s.them->shotCount; ++i) {
    const Shot& shot = s.them->shots[i];
    const std::int32_t gap = v > 0 ? s.myX - shot.x : shot.x - (s.myX + kShipSize);
    if (gap < -8) continue;  // already past
    const std::int32_t frames = std::max(0, gap) / std::abs(v);
    if (frames < nearest && InStrikeBand(shot.y, s.myY)) {
      nearest = frames;
      shotY = shot.y;
    }
  }
  if (nearest > warning) return 0;
  // Leave the band the shorter way that the field allows.
  const std::int32_t up = s.myY - (shotY - kStrikeReach - 1);
  const std::int32_t down = shotY + kStrikeReach + 1 - s.myY;
  const bool upOpen = shotY - kStrikeReach - 1 >= kTopY;
  const bool downOpen = shotY + kStrikeReach + 1 <= kBottomY;
  if (upOpen && (!downOpen || up <= down)) return -1;
  return downOpen ? 1 : -1;
}

// The other ship's missile, within the level's warning distance: keep
// moving away from it vertically, away from the nearer edge.
std::int8_t DodgeMissile(Pilot& pilot, const Situation& s) {
  const std::uint16_t warning = pilot.level->missileWarningPixels;
  if (warning == 0 || !s.them->missileFlying) {
    pilot.dodging = 0;
    return 0;
  }
  const std::int32_t gap = s.myX - static_cast<std::int32_t>(s.them->missileX);
  if (gap < -8 || gap > warning) return 0;
  if (pilot.dodging == 0) {
    const std::int32_t missileRow = s.them->missileY;
    pilot.dodging = missileRow - 4 > s.myY ? -1 : 1;  // away from where it homes
    if (pilot.dodging < 0 && s.myY - kTopY < 24) pilot.dodging = 1;
    if (pilot.dodging > 0 && kBottomY - s.myY < 24) pilot.dodging = -1;
  }
  return pilot.dodging;
}

// The first player's missile: arm, fire, let go. Returns whether the
// missile key is held.
bool UseMissile(Pilot& pilot, const Situation& s, bool& fire) {
  const Player& player = Players[pilot.index];
  if (player.hasMissile == 0) return false;
  const PilotLevel& level = *pilot.level;
  switch (pilot.missileStage) {
    case 0: {
      if (s.me->missileFlying) return false;
      // The target pinned at an edge cannot dodge one way. A level that
      // waits for openings also knows that flares in flight catch a
      // missile: it keeps its guns on the silent ship meanwhile.
      const bool pinned = s.theirY <= kTopY + 8 || s.theirY >= kBottomY - 8;
      const bool chance = PILOT_Random(pilot.random, 1000) < level.missileChance;
      const bool launch = level.missileWaitsForOpening ? pinned && !s.them->flaresFlying
                                                       : chance || pinned || s.them->flaresFlying;
      if (!launch) return false;
      pilot.missileStage = 1;
      pilot.missileFrames = 0;
      fire = false;
      return true;
    }
    case 1:  // armed: fire after a few frames
      fire = ++pilot.missileFrames >= 3 && !s.me->missileFlying;
      if (fire) {
        pilot.missileStage = 2;
        pilot.missileFrames = 0;
      }
      return true;
    default:  // fired: let go once the key has been down a moment
      if (++pilot.missileFrames < 3) {
        fire = true;
        return true;
      }
      pilot.missileStage = s.me->missileFlying ? 2 : 0;
      return false;
  }
}

// The second player's flares: against a missile closer than the level's
// distance, while none are in flight.
bool UseFlares(const Pilot& pilot, const Situation& s) {
  const Player& player = Players[pilot.index];
  const std::uint16_t distance = pilot.level->flarePixels;
  if (player.hasFlares == 0 || distance == 0 || s.me->flaresFlying || !s.them->missileFlying) {
    return false;
  }
  const std::int32_t gap = s.myX - static_cast<std::int32_t>(s.them->missileX);
  return gap >= 0 && gap <= distance;
}

// The last half minute, for a pilot that reads the clock.
bool LateInTheRound(const Pilot& pilot, const Sight& seen) {
  return pilot.level->readsClock && seen.clockShown && seen.clock <= kLateSeconds;
}

// Late in the round the lower hull loses at the timeout, and shields do not
// count: behind on hull, or level on hull with more shield left to spend,
// it closes in level with the other ship, where both sides' shots strike.
bool Presses(const Pilot& pilot, const Sight& seen, const Situation& s) {
  if (!LateInTheRound(pilot, seen)) return false;
  return s.me->hull < s.them->hull || (s.me->hull == s.them->hull && s.me->shield > s.them->shield);
}

// The row it steers for: its level's row relative to the other ship, off
// by its aim error. A pilot that flies above the other ship and finds no
// room above it keeps below the reach of its shots instead.
std::int32_t TargetRow(const Pilot& pilot, const Sight& seen, const Situation& s) {
  const std::int32_t above = s.theirY + pilot.level->aimRow + pilot.aimOffset;
  if (pilot.level->aimRow < 0 && above < kTopY) return s.theirY + kBelowReach;
  if (Presses(pilot, seen, s)) return s.theirY;
  return Clamp(above, kTopY, kBottomY);
}

// Within the aim margin of its row, unless a dodge says otherwise.
void SteerVertically(Pilot& pilot, const Sight& seen, const Situation& s, std::int8_t dodge) {
  const std::int32_t target = TargetRow(pilot, seen, s);
  const std::int32_t margin = pilot.level->aimMargin;
  bool up = dodge < 0;
  bool down = dodge > 0;
  if (dodge == 0) {
    up = s.myY > target + margin;
    down = s.myY < target - margin;
  }
  PILOT_Want(pilot.hands, Hand::Up) = up && s.myY > kTopY;
  PILOT_Want(pilot.hands, Hand::Down) = down && s.myY < kBottomY;
}

// Its level's place across the field; late in the round further back while
// it leads on hull and closer in while it trails; away from an incoming
// missile.
void SteerHorizontally(Pilot& pilot, const Sight& seen, const Situation& s) {
  const std::size_t mine = pilot.index;
  std::int32_t wanted = pilot.level->homeX[mine];
  if (LateInTheRound(pilot, seen)) {
    const std::int32_t lead = s.me->hull - s.them->hull;
    const std::int32_t step = mine == 0 ? -40 : 40;
    if (lead > 0) wanted += step;
    if (lead < 0) wanted -= step;
  }
  if (pilot.dodging != 0 && mine == 1) wanted = 300;
  const Player& player = Players[mine];
  wanted = Clamp(wanted, player.minX, player.maxX);
  PILOT_Want(pilot.hands, Hand::Left) = s.myX > wanted;
  PILOT_Want(pilot.hands, Hand::Right) = s.myX < wanted;
}

// A new aim error for each target: when the other ship has settled in a row
// far from the one it held when the error was drawn, or when two seconds of
// fire have not struck it (its shield and hull on the status line).
void Aim(Pilot& pilot, const Sight& seen, const Situation& s) {
  const auto damage = static_cast<std::uint8_t>(s.them->shield + s.them->hull);
  if (damage != pilot.aimDamage) {
    pilot.aimDamage = damage;
    pilot.aimSince = seen.frame;
  }
  const bool moved = std::abs(s.theirY - pilot.aimTargetY) > kNewTargetRows;
  const bool missing = seen.frame - pilot.aimSince > kMissingFrames;
  if (pilot.aimDrawn && !moved && !missing) return;
  pilot.aimDrawn = true;
  pilot.aimTargetY = static_cast<std::int16_t>(s.theirY);
  pilot.aimSince = seen.frame;
  pilot.aimOffset = static_cast<std::int16_t>(PILOT_Spread(pilot.random, pilot.level->aimError));
}

// Holding fire: when its shots would strike the other ship where it guesses
// it, or, for a level that fires only when it thinks it is lined up, when it
// is within its margin of its aim.
bool WantsFire(const Pilot& pilot, const Sight& seen, const Situation& s) {
  if (s.them->destroyed) return false;
  if (pilot.level->firesInReach) return InStrikeBand(s.myY + kMuzzleY, s.theirY);
  return std::abs(s.myY - TargetRow(pilot, seen, s)) <= pilot.level->aimMargin + 1;
}

void Remember(Pilot& pilot, const Situation& s) {
  const Hands& hands = pilot.hands;
  const Player& player = Players[pilot.index];
  const auto wants = [&](Hand hand) { return hands.wanted[static_cast<std::size_t>(hand)]; };
  if (wants(Hand::Left) && s.myX > player.minX)
    pilot.movedX[0] = -1;
  else if (wants(Hand::Right) && s.myX < player.maxX)
    pilot.movedX[0] = 1;
  if (wants(Hand::Up) && s.myY > kTopY)
    pilot.movedY[0] = -1;
  else if (wants(Hand::Down) && s.myY < kBottomY)
    pilot.movedY[0] = 1;
}

// Its pause: the level's reaction frames and up to its spread more, a new
// draw every half second.
void DrawPause(Pilot& pilot) {
  const std::uint32_t now = PILOT_SightAgo(0).frame;
  if (pilot.pause != 0 && now < pilot.pauseUntil) return;
  const PilotLevel& level = *pilot.level;
  pilot.pause = static_cast<std::uint8_t>(level.reactionFrames +
                                          PILOT_Random(pilot.random, level.reactionSpread + 1U));
  pilot.pauseUntil = now + kPauseFrames;
}

void LetGoOfTheControls(Hands& hands) {
  for (const Hand hand :
       {Hand::Up, Hand::Down, Hand::Left, Hand::Right, Hand::Fire, Hand::Missile, Hand::Flare}) {
    PILOT_Want(hands, hand) = false;
  }
}
}  // namespace

void PILOT_Fly(Pilot& pilot) {
  DrawPause(pilot);
  const Sight& seen = PILOT_SightAgo(pilot.pause);
  const Sight& before = PILOT_SightAgo(pilot.pause + 1U);
  const std::size_t mine = pilot.index;
  const std::size_t other = 1 - mine;
  // Its memory of its own moves, one frame on.
  std::rotate(pilot.movedX.rbegin(), pilot.movedX.rbegin() + 1, pilot.movedX.rend());
  std::rotate(pilot.movedY.rbegin(), pilot.movedY.rbegin() + 1, pilot.movedY.rend());
  pilot.movedX[0] = 0;
  pilot.movedY[0] = 0;
  if (seen.screen != Screen::Match || before.screen != Screen::Match ||
      seen.ships[mine].destroyed) {
    LetGoOfTheControls(pilot.hands);
    return;
  }
  Situation s{};
  s.me = &seen.ships[mine];
  s.them = &seen.ships[other];
  KnowOwnShip(pilot, *s.me, s);
  GuessOtherShip(pilot, *s.them, before.ships[other], s);
  Aim(pilot, seen, s);

  std::int8_t dodge = DodgeMissile(pilot, s);
  if (dodge == 0) dodge = DodgeShots(pilot, s);
  SteerVertically(pilot, seen, s, dodge);
  SteerHorizontally(pilot, seen, s);

  bool fire = WantsFire(pilot, seen, s);
  const bool missile = UseMissile(pilot, s, fire);
  const bool flares = UseFlares(pilot, s);
  if (flares) fire = true;
  PILOT_Want(pilot.hands, Hand::Missile) = missile;
  PILOT_Want(pilot.hands, Hand::Flare) = flares;
  PILOT_Want(pilot.hands, Hand::Fire) = fire;
  Remember(pilot, s);
}
