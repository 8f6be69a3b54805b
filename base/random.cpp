/*
 * Steps a wrapping 32-bit linear congruential seed, then scales it.
 */
#include "base/random.h"

std::uint32_t RandomSeed = 0;

std::uint16_t Random(std::uint16_t n) {
  RandomSeed = RandomSeed * 134775813U + 1U;
  // A stepped seed of 0x80000000 with n 10 gives 5.
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}

void RANDOM_ResetState() { RandomSeed = 0; }
