// The program's one pseudo-random generator; every random choice draws from it.
#pragma once

#include <cstdint>

extern std::uint32_t RandomSeed;  // 0 at program start; never set by the program

// A whole number from 0 to n - 1 (0 when n is 0).
std::uint16_t Random(std::uint16_t n);
// The seed back to its value at program start.
void RANDOM_ResetState();
