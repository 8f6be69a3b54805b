// The match's drawing: shots, missile or flares, ships with their shield
// shimmer and target marker, the winner text, the debris and the status
// lines; and the two picture animations, one step per drawn frame.
#include <algorithm>

#include "base/random.h"
#include "duel/debris.h"
#include "duel/match.h"
#include "gfx/jxv.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/vga.h"

namespace {
constexpr std::uint8_t kFirstMissileImage = 10;
constexpr std::uint8_t kLastMissileImage = 12;
constexpr std::uint8_t kMissileImageFrames = 5;  // each picture shows for 6 frames
constexpr std::uint8_t kLastShipFrame = 3;
constexpr std::uint8_t kShipFrameFrames = 20;  // each picture shows for 21 frames
constexpr std::uint16_t kTargetMarker = 4;
constexpr std::uint16_t kFirstHullBlock = 9;
constexpr std::uint16_t kShieldBlock = 13;
constexpr std::uint8_t kFlareColour = 40;
constexpr int kShieldSize = 24;
constexpr std::uint8_t kShieldMaskOn = 255;
constexpr int kShimmerLow = 65;
constexpr int kShimmerHigh = 92;

const std::uint8_t* Projectile(std::uint16_t index) {
  return JXV_Frame(ProjectileImages, index, 8, 8);
}

const std::uint8_t* Ship(std::uint16_t index) { return JXV_Frame(ShipImages, index, 16, 16); }

void PutSprite8(std::uint16_t x, std::uint16_t y, const std::uint8_t* picture) {
  SPR_PutSprite(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), picture, 8, 8);
}

void PutSprite16(std::uint16_t x, std::uint16_t y, const std::uint8_t* picture) {
  SPR_PutSprite(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), picture, 16, 16);
}

// A shot picture that the set does not hold draws nothing.
void DrawShots(const Player& p) {
  const std::uint8_t* picture = Projectile(p.shotImage);
  for (const Shot& s : p.shots) {
    if (s.active != 0) PutSprite8(s.x, s.y, picture);
  }
}

void DrawMissile(Player& p) {
  PutSprite8(p.missileX, p.missileY, Projectile(p.missileImage));
  if (p.missileAnimCount < kMissileImageFrames) {
    ++p.missileAnimCount;
    return;
  }
  p.missileAnimCount = 0;
  p.missileImage = p.missileImage < kLastMissileImage
                       ? static_cast<std::uint8_t>(p.missileImage + 1)
                       : kFirstMissileImage;
}

// One random colour for each flare on the screen, in index order; flares
// off the screen draw none.
void DrawFlares(const Player& p) {
  for (const Flare& f : p.flares) {
    if (f.x > 0 && f.x < kScreenWidth && f.y > 0 && f.y < kScreenHeight) {
      VGA_PutPixel(f.x, f.y, static_cast<std::uint8_t>(kFlareColour + Random(10)));
    }
  }
}

void DrawWeapons(Player& p) {
  if (p.destroyed != 0) return;
  DrawShots(p);
  if (p.hasMissile != 0 && p.missileActive != 0) {
    DrawMissile(p);
  } else if (p.hasFlares != 0 && p.flaresActive != 0) {
    DrawFlares(p);
  }
}

void DrawWinner(const Player& winner) {
  Text<15> text;
  text.Assign(winner.name.View());
  const std::string_view wins = " WINS";
  std::copy(wins.begin(), wins.end(), text.chars.begin() + text.length);
  text.length = static_cast<std::uint8_t>(text.length + wins.size());
  FONT_DrawText(100, 92, text.View(), 0);
}

void DrawShip(const Player& p, const Player& o) {
  PutSprite16(p.x, p.y, Ship(p.shipFrame));
  if (p.shieldLevel > 0) {
    MATCH_DrawShield(static_cast<std::int16_t>(p.x - 4), static_cast<std::int16_t>(p.y - 4));
  }
  if (o.missileArmed != 0) PutSprite16(p.x, p.y, Ship(kTargetMarker));
  FONT_DrawText(static_cast<std::int16_t>(p.statusX), 192, p.name.View(), 0);
}

void DrawStatus(const Player& p) {
  const auto x = static_cast<std::int16_t>(p.statusX);
  if (p.missileArmed != 0) {
    FONT_DrawText(x, 9, p.secondaryName.View(), 0);
  } else if (p.flareReady != 0) {
    FONT_DrawText(x, 9, "CNTRMEASURE", 0);
  } else {
    FONT_DrawText(x, 9, p.weaponName.View(), 0);
  }
  for (std::uint16_t k = 0; k < p.hull; ++k) {
    PutSprite8(static_cast<std::uint16_t>(p.statusX + 8 * k), 0,
               Projectile(static_cast<std::uint16_t>(kFirstHullBlock - k)));
  }
  for (std::uint16_t k = 0; k < p.shieldLevel; ++k) {
    PutSprite8(static_cast<std::uint16_t>(p.statusX + 8 * k), 16, Projectile(kShieldBlock));
  }
}

// Runs for a destroyed ship too.
void AnimateShip(Player& p) {
  if (p.shipFrameCount < kShipFrameFrames) {
    ++p.shipFrameCount;
    return;
  }
  p.shipFrame = p.shipFrame < kLastShipFrame ? static_cast<std::uint8_t>(p.shipFrame + 1) : 0;
  p.shipFrameCount = 0;
}

void DrawPlayer(Player& p, const Player& o) {
  DrawWeapons(p);
  if (p.destroyed != 0) {
    DrawWinner(o);
    DEBRIS_Step();
  } else {
    DrawShip(p, o);
  }
  DrawStatus(p);
  AnimateShip(p);
}

// Shades the brightness of what lies under the pixel into 65..92, with a
// flicker of up to 9.
std::uint8_t Shimmer(std::uint8_t under, std::uint16_t flicker) {
  const std::size_t at = static_cast<std::size_t>(under) * 3;
  const std::size_t sum = std::size_t{Palette[at]} + Palette[at + 1] + Palette[at + 2];
  const int v = OneThirdTable[std::min(sum, OneThirdTable.size() - 1)] + 64 + flicker;
  return static_cast<std::uint8_t>(std::clamp(v, kShimmerLow, kShimmerHigh));
}
}  // namespace

std::array<std::uint16_t, 513> OneThirdTable{};

void MATCH_FillOneThirdTable() {
  for (std::size_t i = 0; i < OneThirdTable.size(); ++i) {
    OneThirdTable[i] = static_cast<std::uint16_t>(i / 3);
  }
}

void MATCH_Draw() {
  DrawPlayer(Players[0], Players[1]);
  DrawPlayer(Players[1], Players[0]);
}

// Recolours what is in the buffer now under the mask, one random draw per
// mask pixel in row order. Without a mask picture there is no shimmer.
void MATCH_DrawShield(std::int16_t x, std::int16_t y) {
  const std::uint8_t* mask = JXV_Frame(ShieldImages, 0, kShieldSize, kShieldSize);
  if (mask == nullptr || FrameBuffer == nullptr) return;
  for (int r = 0; r < kShieldSize; ++r) {
    for (int c = 0; c < kShieldSize; ++c) {
      if (mask[r * kShieldSize + c] != kShieldMaskOn) continue;
      const int px = x + c;
      const int py = y + r;
      const std::uint16_t flicker = Random(10);
      if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) continue;
      std::uint8_t& pixel = FrameBuffer[py * kScreenWidth + px];
      pixel = Shimmer(pixel, flicker);
    }
  }
}
