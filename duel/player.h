// The two sides of the duel and the match-wide values.
#pragma once

#include <array>
#include <cstdint>

#include "shell/text.h"

struct Shot {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t active = 0;
};

struct Flare {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t dx = 0;
  std::int16_t dy = 0;
};

using KeyMap = std::array<std::uint8_t, 11>;

struct Player {
  std::uint16_t flareDampTimer = 0;
  std::uint8_t flareReady = 0;
  std::uint8_t flaresActive = 0;
  std::uint8_t hasFlares = 0;
  std::uint8_t shieldLevel = 0;
  Text<10> name;
  std::uint8_t missileSteerPhase = 0;
  std::uint8_t missileActive = 0;
  std::uint8_t missileAnimCount = 0;
  std::uint8_t missileImage = 0;
  std::uint16_t missileX = 0;
  std::uint16_t missileY = 0;
  std::uint8_t hasMissile = 0;
  Text<15> weaponName;
  Text<15> secondaryName;
  std::uint8_t missileArmed = 0;
  std::uint16_t statusX = 0;
  std::uint8_t destroyed = 0;
  std::uint8_t fireDelay = 0;
  std::uint8_t fireCounter = 0;
  std::uint16_t maxX = 0;
  std::uint16_t minX = 0;
  KeyMap keys{};
  std::uint8_t hull = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::int8_t shotVelocity = 0;
  std::uint8_t shotImage = 0;
  std::uint8_t shotsInFlight = 0;
  std::array<Shot, 256> shots{};
  std::uint8_t shipFrame = 0;
  std::uint8_t shipFrameCount = 0;
  std::int8_t muzzleDX = 0;
  std::int8_t muzzleDY = 0;
  std::uint8_t side = 0;
  std::array<Flare, 50> flares{};
};

extern std::array<Player, 2> Players;
extern std::uint16_t RoundClock;
extern std::uint8_t MatchResult;  // 255 while no ship has been shot down

void MATCH_Reset();
void MATCH_InstallWeapon(Player& player, std::uint8_t weapon);
