/*
 * Copies what a frame shows from the game's records into a Sight, packing active shots and visible
 * flares to the front of their arrays with a count.
 */
#include "pilot/sight.h"

#include "base/options.h"

namespace {
void LookAtShip(SeenShip& seen, const Player& player) {
  seen.x = player.x;
  seen.y = player.y;
  seen.destroyed = player.destroyed != 0;
  seen.hull = player.hull;
  seen.shield = player.shieldLevel;
  seen.armed = player.missileArmed != 0;
  seen.countermeasure = player.missileArmed == 0 && player.flareReady != 0;
  seen.shotVelocity = player.shotVelocity;
  // Cleared before the early returns: the Sight is reused, and a destroyed ship must not keep an
  // older frame's shots.
  seen.shotCount = 0;
  seen.flareCount = 0;
  seen.missileFlying = false;
  seen.flaresFlying = false;
  if (seen.destroyed) return;  // its shots, missile and flares are no longer drawn
  for (const Shot& shot : player.shots) {
    if (shot.active != 0) seen.shots[seen.shotCount++] = shot;
  }
  seen.missileFlying = player.hasMissile != 0 && player.missileActive != 0;
  seen.missileX = player.missileX;
  seen.missileY = player.missileY;
  seen.flaresFlying = !seen.missileFlying && player.hasFlares != 0 && player.flaresActive != 0;
  if (!seen.flaresFlying) return;
  for (const Flare& flare : player.flares) {
    // Strictly inside the 320 by 200 screen: a flare at x 0 or y 200 is left out.
    if (flare.x > 0 && flare.x < 320 && flare.y > 0 && flare.y < 200) {
      seen.flares[seen.flareCount++] = flare;
    }
  }
}
}  // namespace

void PILOT_Look(Sight& sight, std::uint32_t frame, std::uint32_t ticks) {
  sight.frame = frame;
  sight.ticks = ticks;
  sight.screen = ScreenShown;
  sight.screenPlayer = ScreenPlayer;
  sight.clockShown = TimerOption != 0;
  sight.clock = RoundClock;
  // Outside a match the ships keep what this Sight held before, so check screen first.
  if (ScreenShown != Screen::Match) return;
  LookAtShip(sight.ships[0], Players[0]);
  LookAtShip(sight.ships[1], Players[1]);
}
