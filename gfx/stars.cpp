#include "gfx/stars.h"

#include "files/log.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "shell/random.h"

Star* Stars = nullptr;
std::uint16_t StarsInUse = 0;

namespace {
constexpr std::uint16_t kRightmostColumn = kScreenWidth - 1;
}  // namespace

void STARS_Init(std::uint16_t n) {
  if (n > kMaxStars) n = kMaxStars;
  const std::uint32_t bytes = static_cast<std::uint32_t>(n) * sizeof(Star);
  // The test comes before any star is created; FatalError does not return.
  if (PC_MemFree() < bytes) FatalError("Not enough memory for stars");
  StarsInUse = n;
  // A zeroed block of bytes holds the records (Star is a plain six-byte record).
  Stars = n == 0 ? nullptr : reinterpret_cast<Star*>(PC_MemTake(bytes));
  for (std::uint16_t i = 0; i < n; ++i) {
    Star& star = Stars[i];
    star.x = Random(kScreenWidth);
    star.y = Random(kScreenHeight);
    star.colour = static_cast<std::uint8_t>(Random(20) + 10);
    star.speed = static_cast<std::uint8_t>(Random(2) + 1);
  }
}

void STARS_Draw() {
  if (Stars == nullptr) return;
  for (std::uint16_t i = 0; i < StarsInUse; ++i) {
    const Star& star = Stars[i];
    VGA_PutPixel(static_cast<std::int16_t>(star.x), static_cast<std::int16_t>(star.y), star.colour);
  }
}

// A star never reaches column 0 by moving: once its speed would take it
// there or beyond, it reappears at the right edge on a new row.
void STARS_Move() {
  if (Stars == nullptr) return;
  for (std::uint16_t i = 0; i < StarsInUse; ++i) {
    Star& star = Stars[i];
    if (star.speed < star.x) {
      star.x = static_cast<std::uint16_t>(star.x - star.speed);
    } else {
      star.x = kRightmostColumn;
      star.y = Random(kScreenHeight);
    }
  }
}

// StarsInUse keeps its value until the next STARS_Init; the records are gone.
void STARS_Done() {
  PC_MemRelease(reinterpret_cast<std::uint8_t*>(Stars));
  Stars = nullptr;
}
