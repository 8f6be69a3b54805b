// The weapon table read from "WEAPONS.INI".
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

struct WeaponSpec {
  Text<15> name;
  std::uint8_t image = 0;
  std::uint8_t fireDelay = 0;
  std::int8_t velocity = 0;
};

constexpr std::size_t kWeaponCount = 12;
extern std::array<WeaponSpec, kWeaponCount> WeaponTable;
extern std::array<Text<35>, kWeaponCount> WeaponDescriptions;

void WEAPONS_Load();
// The table and the descriptions empty, as at program start.
void WEAPONS_ResetState();
