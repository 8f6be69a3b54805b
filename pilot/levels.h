// The three levels of the computer pilot, each a fixed set of parameters.
#pragma once

#include <array>
#include <cstdint>

struct PilotLevel {
  // Frames between what the screen shows and the pilot acting on it: the
  // pilot sees every frame this late (never fewer than 4, about 60 ms).
  std::uint8_t reactionFrames;
  // The largest aim error in pixels, drawn once per target (a new one each
  // time the pilot settles on where to fire from), and the margin in pixels
  // around the aim point within which it fires.
  std::uint8_t aimError;
  std::uint8_t aimMargin;
  // Which threats it dodges: shots whose arrival is at most this many
  // frames away (0: none), and the missile from this many pixels away (0:
  // it does not dodge the missile).
  std::uint8_t shotWarningFrames;
  std::uint16_t missileWarningPixels;
  // First player: the chance in 1000 per frame of arming and launching the
  // missile when nothing favours it, and whether it waits for an opening
  // (the flares spent, the target pinned at an edge). Second player: the
  // distance in pixels at which an incoming missile makes it release the
  // flares (0: never).
  std::uint16_t missileChance;
  bool missileWaitsForOpening;
  std::uint16_t flarePixels;
  // Whether it reads the status line and the clock: ahead on hull late in
  // the round it keeps away and dodges; behind it closes in.
  bool readsClock;
  // Frames a key of a name or a menu stays down, and up before the next.
  std::uint8_t typingFrames;
};

inline constexpr std::uint8_t kMinReactionFrames = 4;
inline constexpr std::size_t kSightHistory = 32;  // more than any level's reaction

inline constexpr std::array<PilotLevel, 3> kPilotLevelTable{{
    // 1: slow, loose aim, dodges nothing, fires the missile at random,
    //    releases the flares late.
    {18, 8, 1, 0, 0, 4, false, 24, false, 6},
    // 2: a player who knows the game.
    {11, 4, 2, 12, 90, 2, false, 60, false, 5},
    // 3: quick, close aim, dodges shots and the missile, waits for openings.
    {6, 1, 2, 24, 150, 1, true, 70, true, 4},
}};
static_assert(kPilotLevelTable[0].reactionFrames >= kMinReactionFrames &&
              kPilotLevelTable[1].reactionFrames >= kMinReactionFrames &&
              kPilotLevelTable[2].reactionFrames >= kMinReactionFrames);
static_assert(kPilotLevelTable[0].reactionFrames < kSightHistory);
