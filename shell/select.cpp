// The weapon and shield selection before a custom match: the weapon table as
// a list with velocity and fire-rate bars, and the shield level as blocks.
#include <algorithm>
#include <string>

#include "base/options.h"
#include "base/scancodes.h"
#include "gfx/jxv.h"
#include "gfx/sprite.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "shell/settings.h"
#include "shell/ui.h"

const WeaponSpec SuperLaser = {Text<15>("SUPER LASER"), 0, 0, 1};

namespace {
constexpr std::uint8_t kLastRow = kWeaponCount - 1;
constexpr std::uint8_t kMaxShield = 8;
constexpr std::uint8_t kColourUsable = 110;
constexpr std::uint8_t kColourUnusable = 103;
constexpr std::uint8_t kShieldBlockFrame = 13;
constexpr std::int16_t kRightEdge = kScreenWidth - 1;
constexpr std::string_view kHiddenPilot = "CORSAIRMAX";

// The second player shoots to the left, the first to the right; a weapon
// whose shots stand still suits both.
bool RowUsable(const Player& player, std::uint8_t row) {
  const std::int8_t velocity = WeaponTable[row].velocity;
  return player.side == 1 ? velocity <= 0 : velocity >= 0;
}

// Moves the highlight down, wrapping, to the first usable row; after one
// full round without one it is back where it started.
std::uint8_t SearchUsableRow(const Player& player, std::uint8_t row) {
  for (std::uint8_t tried = 0; tried < kWeaponCount && !RowUsable(player, row); ++tried) {
    row = row == kLastRow ? 0 : static_cast<std::uint8_t>(row + 1);
  }
  return row;
}

std::uint8_t ApplySelectionKey(Player& player, std::uint8_t row, std::uint8_t scan) {
  switch (scan) {
    case kScanUp:
      if (row > 0) --row;
      break;
    case kScanDown:
      if (row < kLastRow) ++row;
      break;
    case kScanLeft:
      if (player.shieldLevel > 0) --player.shieldLevel;
      break;
    case kScanRight:
      if (player.shieldLevel < kMaxShield) ++player.shieldLevel;
      break;
    default: break;
  }
  return row;
}

void DrawShield(const Player& player) {
  FONT_DrawText(25, 162, "SHIELD", 0);
  VGA_SetColour(kColourUsable);
  VGA_FrameRect(10, 170, 75, 179);
  const std::uint8_t* block = JXV_Frame(ProjectileImages, kShieldBlockFrame, 8, 8);
  for (int k = 0; k < player.shieldLevel && k < kMaxShield; ++k) {
    SPR_PutBlock(static_cast<std::int16_t>(11 + 8 * k), 171, block, 8, 8);
  }
}

// One bar per unit of speed, two pixels wide with one-pixel gaps; bars that
// would reach past the right edge are cut there.
void DrawVelocityBars(const WeaponSpec& weapon, std::int16_t y) {
  const int magnitude = weapon.velocity < 0 ? -weapon.velocity : weapon.velocity;
  for (int k = 0; k < magnitude; ++k) {
    const int left = 130 + 3 * k;
    if (left > kRightEdge) break;
    const int right = std::min(left + 1, static_cast<int>(kRightEdge));
    VGA_FillRect(static_cast<std::int16_t>(left), y, static_cast<std::int16_t>(right),
                 static_cast<std::int16_t>(y + 6), kColourUsable);
  }
}

// 51 - fireDelay one-pixel lines with one-pixel gaps: a shorter delay draws
// a longer bar.
void DrawFireRateLines(const WeaponSpec& weapon, std::int16_t y) {
  const int lines = weapon.fireDelay >= 51 ? 0 : 51 - weapon.fireDelay;
  for (int k = 0; k < lines; ++k) {
    const auto x = static_cast<std::int16_t>(190 + 2 * k);
    VGA_FillRect(x, y, x, static_cast<std::int16_t>(y + 6), kColourUsable);
  }
}

void DrawWeaponRows(const Player& player, std::uint8_t highlighted) {
  for (std::uint8_t j = 0; j <= kLastRow; ++j) {
    const auto y = static_cast<std::int16_t>(20 + 8 * j);
    VGA_FillRect(0, y, 120, static_cast<std::int16_t>(y + 6),
                 RowUsable(player, j) ? kColourUsable : kColourUnusable);
    FONT_DrawText(1, y, WeaponDescriptions[j].View(), j == highlighted ? 0 : 1);
    DrawVelocityBars(WeaponTable[j], y);
    DrawFireRateLines(WeaponTable[j], y);
  }
}

// The hidden pilot always flies the super laser, whichever player's screen
// this was and however it was left.
void ApplyHiddenRule() {
  Player& first = Players[0];
  if (!(first.name == kHiddenPilot)) return;
  first.fireDelay = SuperLaser.fireDelay;
  first.shotImage = SuperLaser.image;
  first.shotVelocity = SuperLaser.velocity;
  first.weaponName = SuperLaser.name;
}
}  // namespace

void UI_SelectWeapon(Player& player) {
  SHELL_Show(Screen::Weapons, static_cast<std::uint8_t>(&player == &Players[1] ? 1 : 0));
  const std::string title =
      std::string(player.name.View()) + " SELECT YOUR WEAPON AND SHIELD LEVEL";
  std::uint8_t row = 0;
  std::uint8_t scan = 0;
  do {
    STARS_Draw();
    FONT_DrawText(0, 0, title, 0);
    FONT_DrawText(0, 192, "PRESS ENTER TO INSTALL IT TO YOUR SHIP OR ESC TO EXIT", 0);
    FONT_DrawText(130, 12, "VELOCITY  FIRE RATE", 0);
    scan = KBD_ReadScan();
    row = ApplySelectionKey(player, row, scan);
    row = SearchUsableRow(player, row);
    DrawShield(player);
    DrawWeaponRows(player, row);
    if (RetraceOption != 0) VGA_WaitRetrace();
    VGA_Present();
    SPR_Clear();
    STARS_Move();
  } while (scan != kScanEsc && scan != kScanEnter);
  // With no usable row at all the highlight rests on an unusable one, and
  // nothing is installed.
  if (scan == kScanEnter && RowUsable(player, row)) MATCH_InstallWeapon(player, row);
  ApplyHiddenRule();
}
