/*
 * Each draw moves the 64-bit state on by one constant and mixes a copy, so equal seeds repeat the
 * same choices.
 */
#include "pilot/random.h"

namespace {
std::uint64_t Next(PilotRandom& random) {
  random.state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = random.state;
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}
}  // namespace

void PILOT_Seed(PilotRandom& random, std::uint64_t seed) { random.state = seed; }

std::uint32_t PILOT_Random(PilotRandom& random, std::uint32_t n) {
  if (n == 0) return 0;
  // Scales the top 32 bits to 0..n-1: 0x80000000, halfway, with n 3 gives 1.
  return static_cast<std::uint32_t>(((Next(random) >> 32U) * n) >> 32U);
}

std::int32_t PILOT_Spread(PilotRandom& random, std::uint32_t limit) {
  return static_cast<std::int32_t>(PILOT_Random(random, 2 * limit + 1)) -
         static_cast<std::int32_t>(limit);
}
