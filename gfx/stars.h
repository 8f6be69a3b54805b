// The drifting starfield behind the animated screens.
#pragma once

#include <cstdint>

constexpr std::uint16_t kMaxStars = 10000;

struct Star {
  std::uint16_t x;
  std::uint16_t y;
  std::uint8_t colour;
  std::uint8_t speed;
};
static_assert(sizeof(Star) == 6, "a star takes six bytes");

extern Star* Stars;  // StarsInUse records taken from the memory budget
extern std::uint16_t StarsInUse;

void STARS_Init(std::uint16_t n);
void STARS_Draw();
void STARS_Move();
void STARS_Done();
// No stars, as at program start; the records are not released (they belong
// to the machine the program ran on).
void STARS_ResetState();
