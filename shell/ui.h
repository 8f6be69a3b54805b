// The front-end screens.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"
#include "duel/player.h"
#include "files/weapons.h"

std::uint8_t UI_TitleMenu(std::int16_t x, std::int16_t y, const std::array<Text<30>, 6>& items,
                          std::uint8_t last, std::uint8_t initial);
String UI_EditText(const String& initial, std::int16_t x, std::int16_t y);
std::uint16_t UI_EditNumber(std::uint16_t initial, std::int16_t x, std::int16_t y);
void UI_EnterNames();
void UI_StarCount();
void UI_SelectWeapon(Player& player);

// A const object at namespace scope has internal linkage by default, so the definition must see
// this extern declaration, or carry its own extern, for other source files to link to it.
extern const WeaponSpec SuperLaser;
