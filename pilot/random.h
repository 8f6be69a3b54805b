// The computer pilots' own pseudo-random generator (SplitMix64), apart from
// the game's, so that a pilot's choices never change the game's sequence.
#pragma once

#include <cstdint>

struct PilotRandom {
  std::uint64_t state = 0;
};

void PILOT_Seed(PilotRandom& random, std::uint64_t seed);
// A whole number from 0 to n - 1 (0 when n is 0).
std::uint32_t PILOT_Random(PilotRandom& random, std::uint32_t n);
// A whole number from -limit to limit.
std::int32_t PILOT_Spread(PilotRandom& random, std::uint32_t limit);
