#include "bench/scene.h"

#include <cstdio>
#include <string_view>

#include "duel/match.h"
#include "files/weapons.h"
#include "gfx/jxv.h"
#include "gfx/sprite.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/host/argb.h"
#include "platform/pc.h"

namespace {
constexpr std::uint16_t kRoundSeconds = 90;
constexpr std::size_t kFlareCount = 50;

std::array<std::uint32_t, kScreenBytes> Argb{};

// A generator of the bench's own, so that placing shots leaves the game's
// random sequence alone.
struct Spread {
  std::uint32_t seed;
  std::uint16_t Below(std::uint16_t n) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
  }
};

// The first n slots fly, anywhere in the band that keeps them in the field
// for the frame; the rest wait at the muzzle, where the reset put them.
void SpreadShots(Player& p, std::uint16_t n, std::uint32_t seed) {
  Spread spread{seed};
  for (std::uint16_t k = 0; k < n && k < p.shots.size(); ++k) {
    Shot& s = p.shots[k];
    s.x = static_cast<std::uint16_t>(24 + spread.Below(272));
    s.y = static_cast<std::uint16_t>(8 + spread.Below(176));
    s.active = 1;
  }
  p.shotsInFlight = static_cast<std::uint8_t>(n < 255 ? n : 255);
}

// The 50 flares as a release leaves them, spread over the ship's square.
void ReleaseFlares(Player& p) {
  p.flaresActive = 1;
  p.flareDampTimer = 20;
  for (std::size_t j = 0; j < kFlareCount; ++j) {
    Flare& f = p.flares[j];
    f.x = static_cast<std::int16_t>(p.x - static_cast<int>(j * 5 % 16));
    f.y = static_cast<std::int16_t>(p.y + static_cast<int>(j * 3 % 16));
    f.dx = -1;
    f.dy = static_cast<std::int16_t>(3 - static_cast<int>(j % 7));
  }
}

bool Loaded(std::string_view name, const ImageSet& set) {
  if (set.loaded > 0) return true;
  std::fprintf(stderr, "starduel_bench: %.*s holds no pictures in the data folder\n",
               static_cast<int>(name.size()), name.data());
  return false;
}
}  // namespace

bool SCENE_StartUp() {
  MATCH_FillOneThirdTable();
  JXV_Load("SHIPS.JXV", ShipImages);
  JXV_Load("PROJ.JXV", ProjectileImages);
  JXV_Load("SHD.JXV", ShieldImages);
  VGA_Init();
  WEAPONS_Load();  // stops the program when the table is missing
  FONT_Load();
  NUM_Load();
  return Loaded("SHIPS.JXV", ShipImages) && Loaded("PROJ.JXV", ProjectileImages) &&
         Loaded("SHD.JXV", ShieldImages) && Loaded("FONT6X6.JXV", LetterImages) &&
         Loaded("NUM6X6.JXV", DigitImages);
}

Scene SCENE_Build(const SceneRecipe& recipe) {
  if (Stars != nullptr) STARS_Done();
  STARS_Init(recipe.stars);
  MATCH_Reset();  // full shields and hulls, the reset's weapons
  RoundClock = kRoundSeconds;
  MatchResult = 255;
  SpreadShots(Players[0], recipe.shotsPerSide, 1);
  SpreadShots(Players[1], recipe.shotsPerSide, 2);
  if (recipe.flares) ReleaseFlares(Players[1]);
  Debris = {};
  if (recipe.debris) DEBRIS_Start(100, 80, JXV_Frame(ShipImages, 0, 16, 16));
  Scene scene;
  scene.recipe = recipe;
  scene.players = Players;
  scene.debris = Debris;
  scene.roundClock = RoundClock;
  scene.matchResult = MatchResult;
  return scene;
}

void SCENE_Restore(const Scene& scene) {
  Players = scene.players;
  Debris = scene.debris;
  RoundClock = scene.roundClock;
  MatchResult = scene.matchResult;
}

void SCENE_FloorFrame() {
  SPR_Clear();
  VGA_Present();
  HOST_ToArgb(PC_VideoMemory(), PC_ColourRegisters(), Argb.data());
}

void SCENE_MatchFrame(const Scene& scene) {
  SCENE_Restore(scene);
  STARS_Draw();
  MATCH_Draw();
  if (scene.recipe.debris) DEBRIS_Step();
  NUM_DrawNumber(152, 0, RoundClock, RoundClock <= 10 ? 1 : 0);
  VGA_Present();
  HOST_ToArgb(PC_VideoMemory(), PC_ColourRegisters(), Argb.data());
  SPR_Clear();
  MATCH_Update();
  STARS_Move();
}
