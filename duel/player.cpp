// The two player records and the match-wide values, and their start state.
#include "duel/player.h"

#include "base/scancodes.h"
#include "duel/match.h"
#include "files/weapons.h"

namespace {
constexpr std::uint8_t kNoResultAtStart = 255;

// The start values of each side. The key maps give up, down, left, right,
// fire, then six keys that travel with the map but are read by nothing.
struct StartValues {
  const char* name;
  std::uint16_t x;
  std::uint16_t minX;
  std::uint16_t maxX;
  std::int8_t muzzleDX;
  std::uint8_t hasMissile;
  std::uint8_t missileImage;
  const char* secondaryName;
  std::uint8_t hasFlares;
  std::uint16_t statusX;
  std::uint8_t shipFrameCount;  // the second side's keeps the two animations nine frames apart
  KeyMap keys;
  std::uint8_t defaultWeapon;
};
constexpr std::array<StartValues, 2> kStart = {{
    {.name = "HUNTER",
     .x = 50,
     .minX = 4,
     .maxX = 120,
     .muzzleDX = 16,
     .hasMissile = 1,
     .missileImage = 10,
     .secondaryName = "MISSILE",
     .hasFlares = 0,
     .statusX = 0,
     .shipFrameCount = 0,
     .keys = {kScanUp, kScanDown, kScanLeft, kScanRight, kScanCtrl, kScanRShift, kScan1, kScan2,
              kScan3, kScan4, kScan5},
     .defaultWeapon = 6},
    {.name = "MINER",
     .x = 150,
     .minX = 145,
     .maxX = 300,
     .muzzleDX = -8,
     .hasMissile = 0,
     .missileImage = 0,
     .secondaryName = "NOTHING",
     .hasFlares = 1,
     .statusX = 255,
     .shipFrameCount = 9,
     .keys = {kScanW, kScanS, kScanA, kScanD, kScanAlt, kScanLShift, kScan6, kScan7, kScan8, kScan9,
              kScan0},
     .defaultWeapon = 0},
}};

void SetPlayer(Player& p, std::uint8_t side) {
  const StartValues& v = kStart[side];
  p.name.Assign(v.name);
  p.shieldLevel = 8;
  p.hull = 8;
  p.x = v.x;
  p.y = 92;
  p.minX = v.minX;
  p.maxX = v.maxX;
  p.muzzleDX = v.muzzleDX;
  p.muzzleDY = 4;
  p.hasMissile = v.hasMissile;
  p.missileImage = v.missileImage;
  p.secondaryName.Assign(v.secondaryName);
  p.hasFlares = v.hasFlares;
  p.statusX = v.statusX;
  p.shipFrameCount = v.shipFrameCount;
  p.side = side;
  p.keys = v.keys;
}

// Inactive slots wait at the muzzle, so a slot that is fired starts there.
void PlaceShotsAtMuzzle(Player& p) {
  const auto x = static_cast<std::uint16_t>(p.x + p.muzzleDX);
  const auto y = static_cast<std::uint16_t>(p.y + p.muzzleDY);
  for (Shot& shot : p.shots) {
    shot.x = x;
    shot.y = y;
  }
}
}  // namespace

std::array<Player, 2> Players{};
std::uint16_t RoundClock = 0;
std::uint8_t MatchResult = kNoResultAtStart;

void MATCH_ResetState() {
  Players = {};
  RoundClock = 0;
  MatchResult = kNoResultAtStart;
  OneThirdTable = {};
  MatchLoopState = MatchLoop{};
}

void MATCH_Reset() {
  for (Player& p : Players) p = Player{};
  for (std::uint8_t side = 0; side < 2; ++side) SetPlayer(Players[side], side);
  for (Player& p : Players) PlaceShotsAtMuzzle(p);
  for (std::uint8_t side = 0; side < 2; ++side) {
    MATCH_InstallWeapon(Players[side], kStart[side].defaultWeapon);
  }
}

void MATCH_InstallWeapon(Player& player, std::uint8_t weapon) {
  if (weapon >= WeaponTable.size()) return;  // no such row: the record keeps its weapon
  const WeaponSpec& row = WeaponTable[weapon];
  player.fireDelay = row.fireDelay;
  player.shotImage = row.image;
  player.shotVelocity = row.velocity;
  player.weaponName.Assign(row.name.View());
}
