// What a player sees of one frame: the screen shown and, in a match, the
// ships, their shots, the missile and the flares in flight, the status line
// and the round clock. Taken from the game's records, read-only, and only
// what the frame shows (nothing of a destroyed ship's side but its status).
#pragma once

#include <array>
#include <cstdint>

#include "duel/player.h"
#include "shell/settings.h"

struct SeenShip {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool destroyed = false;
  std::uint8_t hull = 0;
  std::uint8_t shield = 0;
  bool missileFlying = false;
  std::uint16_t missileX = 0;
  std::uint16_t missileY = 0;
  bool flaresFlying = false;
  bool armed = false;            // "MISSILE" on its status line, the marker on the other ship
  bool countermeasure = false;   // "CNTRMEASURE" on its status line
  std::int8_t shotVelocity = 0;  // what its shots are seen to move per frame
  std::uint16_t shotCount = 0;
  std::array<Shot, 256> shots{};  // the first shotCount are the shots in flight
  std::uint8_t flareCount = 0;
  std::array<Flare, 50> flares{};  // the first flareCount are the flares on the screen
};

struct Sight {
  std::uint32_t frame = 0;  // frames written since the pilots started
  std::uint32_t ticks = 0;  // the PC's clock, as a player's own sense of time
  Screen screen = Screen::StartUp;
  std::uint8_t screenPlayer = 0;
  bool clockShown = false;
  std::uint16_t clock = 0;  // seconds shown; 0 shows "TIMEOUT"
  std::array<SeenShip, 2> ships{};
};

void PILOT_Look(Sight& sight, std::uint32_t frame, std::uint32_t ticks);
