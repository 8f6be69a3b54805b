// Match scenes for the frame benchmarks: the records set up for one kind of
// frame, kept as a snapshot that every measured frame starts from, and the
// frames themselves as the game builds them in the window.
#pragma once

#include <array>
#include <cstdint>

#include "duel/debris.h"
#include "duel/player.h"

struct SceneRecipe {
  std::uint16_t shotsPerSide = 0;  // active shots of each player, spread over the field
  std::uint16_t stars = 100;
  bool flares = false;  // the second player's 50 flares in flight
  bool debris = false;  // the debris of an exploded ship flying (drawn by the frame itself)
};

struct Scene {
  SceneRecipe recipe;
  std::array<Player, 2> players{};
  std::array<DebrisParticle, 257> debris{};
  std::uint16_t roundClock = 0;
  std::uint8_t matchResult = 255;
};

// The worst case the game can show, and a quiet match.
constexpr SceneRecipe kWorstScene = {255, 10000, true, true};
constexpr SceneRecipe kQuietScene = {3, 100, false, false};

// Loads the game's data files from the current folder as start-up does;
// false, with a message on standard error, when one is missing.
bool SCENE_StartUp();
// Sets up the records and the starfield for the recipe and snapshots them.
Scene SCENE_Build(const SceneRecipe& recipe);
// Puts the records back as the snapshot holds them; the stars fly on, as
// their work per frame does not depend on where they are.
void SCENE_Restore(const Scene& scene);

// The bare pixel work of a frame in the window: clear, present, convert.
void SCENE_FloorFrame();
// One match frame in the order of the match loop, with the window's pixel
// conversion after presenting.
void SCENE_MatchFrame(const Scene& scene);
