// The three levels of the computer pilot, each a fixed set of parameters.
#pragma once

#include <array>
#include <cstdint>

struct PilotLevel {
  // Frames between what the screen shows and the pilot acting on it: the
  // pilot sees every frame this late (never fewer than 4, about 60 ms), plus
  // up to reactionSpread frames more, drawn anew every half second.
  std::uint8_t reactionFrames;
  std::uint8_t reactionSpread;
  // The row it flies at, as its ship's y less the other ship's: 0 is level
  // with it, where both sides' shots strike; 5 to 11 rows above it (-5 to
  // -11) its shots strike and the other's pass below. Then the largest aim error
  // in pixels, drawn once per target (each time the other ship settles in a
  // new row), and the margin in pixels around the aim within which it holds.
  std::int8_t aimRow;
  std::uint8_t aimError;
  std::uint8_t aimMargin;
  // Whether it holds fire whenever its shots would strike, rather than only
  // once it is within its margin of its aim.
  bool firesInReach;
  // Which threats it dodges: shots whose arrival is at most this many
  // frames away (0: none), and the missile from this many pixels away (0:
  // it does not dodge the missile).
  std::uint8_t shotWarningFrames;
  std::uint16_t missileWarningPixels;
  // First player: the chance in 1000 per frame of arming and launching the
  // missile when nothing favours it, and whether it waits for an opening
  // (the target pinned at an edge, no flares in flight) rather than also
  // launching at random and into flares. Second player: the distance in
  // pixels at which an incoming missile makes it release the flares (0:
  // never).
  std::uint16_t missileChance;
  bool missileWaitsForOpening;
  std::uint16_t flarePixels;
  // Where it keeps its ship across: the first player's x, the second's.
  std::array<std::uint16_t, 2> homeX;
  // Whether it reads the status lines and the clock: in the last half
  // minute, ahead on hull it keeps further back; behind on hull, or level
  // with more shield left, it closes in level with the other ship.
  bool readsClock;
  // Frames a key of a name or a menu stays down, and up before the next.
  std::uint8_t typingFrames;
};

inline constexpr std::uint8_t kMinReactionFrames = 4;
inline constexpr std::size_t kSightHistory = 32;  // more than any level's reaction

inline constexpr std::array<PilotLevel, 3> kPilotLevelTable{{
    // 1: slow, flies about level with the other ship and misses by up to 8 rows,
    //    fires only when it thinks it is lined up, dodges nothing, fires the
    //    missile at random, releases the flares late.
    {18, 6, -3, 8, 1, false, 0, 0, 4, false, 24, {30, 280}, false, 6},
    // 2: a player who knows the game: flies above the other ship, though not
    //    always high enough, dodges shots and the missile late.
    {11, 4, -6, 4, 2, true, 10, 60, 2, false, 55, {40, 270}, false, 5},
    // 3: quick, holds the row above the other ship, dodges shots and the
    //    missile, waits for openings for the missile, reads the clock.
    {6, 2, -8, 1, 1, true, 24, 150, 1, true, 35, {100, 300}, true, 4},
}};
// Every pause is at least the least reaction, and the sight before the one
// it acts on is still kept.
constexpr bool PILOT_PausesFit() {
  for (const PilotLevel& level : kPilotLevelTable) {
    if (level.reactionFrames < kMinReactionFrames) return false;
    if (level.reactionFrames + level.reactionSpread + 1U >= kSightHistory) return false;
  }
  return true;
}
static_assert(PILOT_PausesFit());
