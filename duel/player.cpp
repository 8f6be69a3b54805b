// The two player records and the match-wide values, and their start state.
#include "duel/player.h"

#include "files/weapons.h"

std::array<Player, 2> Players{};
std::uint16_t RoundClock = 0;
std::uint8_t MatchResult = 255;

namespace {
// Up, down, left, right, fire, then six keys that travel with the map but
// are read by nothing.
constexpr KeyMap kFirstKeys = {0x48, 0x50, 0x4B, 0x4D, 0x1D, 0x36, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr KeyMap kSecondKeys = {0x11, 0x1F, 0x1E, 0x20, 0x38, 0x2A, 0x07, 0x08, 0x09, 0x0A, 0x0B};

constexpr std::uint8_t kFirstDefaultWeapon = 6;
constexpr std::uint8_t kSecondDefaultWeapon = 0;

void SetFirstPlayer(Player& p) {
  p.name.Assign("HUNTER");
  p.shieldLevel = 8;
  p.hull = 8;
  p.x = 50;
  p.y = 92;
  p.minX = 4;
  p.maxX = 120;
  p.muzzleDX = 16;
  p.muzzleDY = 4;
  p.hasMissile = 1;
  p.missileImage = 10;
  p.secondaryName.Assign("MISSILE");
  p.hasFlares = 0;
  p.statusX = 0;
  p.shipFrameCount = 0;
  p.side = 0;
  p.keys = kFirstKeys;
}

void SetSecondPlayer(Player& p) {
  p.name.Assign("MINER");
  p.shieldLevel = 8;
  p.hull = 8;
  p.x = 150;
  p.y = 92;
  p.minX = 145;
  p.maxX = 300;
  p.muzzleDX = -8;
  p.muzzleDY = 4;
  p.hasMissile = 0;
  p.missileImage = 0;
  p.secondaryName.Assign("NOTHING");
  p.hasFlares = 1;
  p.statusX = 255;
  p.shipFrameCount = 9;  // keeps the two ship animations nine frames apart
  p.side = 1;
  p.keys = kSecondKeys;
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

void MATCH_Reset() {
  for (Player& p : Players) p = Player{};
  SetFirstPlayer(Players[0]);
  SetSecondPlayer(Players[1]);
  for (Player& p : Players) PlaceShotsAtMuzzle(p);
  MATCH_InstallWeapon(Players[0], kFirstDefaultWeapon);
  MATCH_InstallWeapon(Players[1], kSecondDefaultWeapon);
}

void MATCH_InstallWeapon(Player& player, std::uint8_t weapon) {
  if (weapon >= WeaponTable.size()) return;  // no such row: the record keeps its weapon
  const WeaponSpec& row = WeaponTable[weapon];
  player.fireDelay = row.fireDelay;
  player.shotImage = row.image;
  player.shotVelocity = row.velocity;
  player.weaponName.Assign(row.name.View());
}
