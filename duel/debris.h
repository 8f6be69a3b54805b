// The exploding-ship debris: one table of 257 particles.
#pragma once

#include <array>
#include <cstdint>

struct DebrisParticle {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t colour = 0;
  std::int8_t dx = 0;
  std::int8_t dy = 0;
};

extern std::array<DebrisParticle, 257> Debris;

// The table zeroed, as at program start.
void DEBRIS_ResetState();
void DEBRIS_Start(std::uint16_t x, std::uint16_t y, const std::uint8_t* picture);
void DEBRIS_Step();
