#include "gfx/stars.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/random.h"
#include "files/log.h"
#include "gfx/vga.h"
#include "platform/pc.h"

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

// The plain stores of VGA_PutPixel, kept in this loop: with the records and
// the buffer in locals, a store of a pixel cannot make the loop read them
// again.
void STARS_Draw() {
  const Star* stars = Stars;
  std::uint8_t* buffer = FrameBuffer;
  if (stars == nullptr || buffer == nullptr) return;
  const std::uint16_t n = StarsInUse;
  for (std::uint16_t i = 0; i < n; ++i) {
    const Star& star = stars[i];
    if (star.x < kScreenWidth && star.y < kScreenHeight) {
      buffer[star.y * kScreenWidth + star.x] = star.colour;
    }
  }
}

namespace {
// Eight 16-bit words side by side, for the compiler's vector operations.
using Words8 = std::int16_t __attribute__((vector_size(16)));

Words8 LoadWords(const std::uint8_t* at) {
  Words8 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

bool AllSet(Words8 v) {
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &v, sizeof v);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// One star's move; a star that wraps draws its new row.
void MoveStar(Star& star) {
  if (star.speed < star.x) {
    star.x = static_cast<std::uint16_t>(star.x - star.speed);
  } else {
    star.x = kRightmostColumn;
    star.y = Random(kScreenHeight);
  }
}

// Eight stars are 48 bytes, 24 words: x, y, then colour and speed in one
// word, three times over eight words. The words in the lanes of each
// x hold, four bytes further on, that star's colour and speed. When none of
// the eight wraps, they all move in three vector subtractions; otherwise, and
// for an x beyond 32767, which a signed compare cannot order, they move one
// by one. Needs 4 bytes after the eight stars.
bool MoveEightStars(std::uint8_t* at) {
  const Words8 x0 = {-1, 0, 0, -1, 0, 0, -1, 0};
  const Words8 x1 = {0, -1, 0, 0, -1, 0, 0, -1};
  const Words8 x2 = {0, 0, -1, 0, 0, -1, 0, 0};
  const Words8 v0 = LoadWords(at);
  const Words8 v1 = LoadWords(at + 16);
  const Words8 v2 = LoadWords(at + 32);
  const Words8 speed0 = (LoadWords(at + 4) >> 8) & 0xFF & x0;
  const Words8 speed1 = (LoadWords(at + 20) >> 8) & 0xFF & x1;
  const Words8 speed2 = (LoadWords(at + 36) >> 8) & 0xFF & x2;
  if (!AllSet(((v0 > speed0) | ~x0) & ((v1 > speed1) | ~x1) & ((v2 > speed2) | ~x2))) {
    return false;
  }
  const Words8 moved0 = v0 - speed0;
  const Words8 moved1 = v1 - speed1;
  const Words8 moved2 = v2 - speed2;
  std::memcpy(at, &moved0, sizeof moved0);
  std::memcpy(at + 16, &moved1, sizeof moved1);
  std::memcpy(at + 32, &moved2, sizeof moved2);
  return true;
}
}  // namespace

// A star never reaches column 0 by moving: once its speed would take it
// there or beyond, it reappears at the right edge on a new row. The wraps,
// and so the random draws, come in index order whichever way the stars move.
void STARS_Move() {
  Star* stars = Stars;
  if (stars == nullptr) return;
  const std::uint16_t n = StarsInUse;
  std::uint16_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(stars);
    for (; i + 8 < n; i = static_cast<std::uint16_t>(i + 8)) {
      if (MoveEightStars(bytes + std::size_t{i} * sizeof(Star))) continue;
      for (std::uint16_t k = i; k < i + 8; ++k) MoveStar(stars[k]);
    }
  }
  for (; i < n; ++i) MoveStar(stars[i]);
}

// StarsInUse keeps its value until the next STARS_Init; the records are gone.
void STARS_Done() {
  PC_MemRelease(reinterpret_cast<std::uint8_t*>(Stars));
  Stars = nullptr;
}

void STARS_ResetState() {
  Stars = nullptr;
  StarsInUse = 0;
}
