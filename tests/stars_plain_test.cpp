// The starfield's move and plot against plain star-by-star loops, on records
// the game never makes as well as on its own: columns at and below the speed,
// beyond the screen and beyond 32767, speeds up to 255, and counts that do
// not fill the last group of eight.
#include <gtest/gtest.h>
#include <vector>

#include "base/random.h"
#include "gfx/stars.h"
#include "gfx/vga.h"

namespace {
struct Gen {
  std::uint32_t seed;
  int Below(int n) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  }
};

Star AnyStar(Gen& g) {
  Star s{};
  switch (g.Below(8)) {
    case 0: s.x = static_cast<std::uint16_t>(g.Below(65536)); break;
    case 1: s.x = static_cast<std::uint16_t>(g.Below(4)); break;
    case 2: s.x = static_cast<std::uint16_t>(32760 + g.Below(16)); break;
    default: s.x = static_cast<std::uint16_t>(g.Below(320)); break;
  }
  s.y = static_cast<std::uint16_t>(g.Below(8) == 0 ? g.Below(65536) : g.Below(200));
  s.colour = static_cast<std::uint8_t>(g.Below(256));
  s.speed = static_cast<std::uint8_t>(g.Below(8) == 0 ? g.Below(256) : 1 + g.Below(2));
  return s;
}

void PlainMove(std::vector<Star>& stars) {
  for (Star& s : stars) {
    if (s.speed < s.x) {
      s.x = static_cast<std::uint16_t>(s.x - s.speed);
    } else {
      s.x = 319;
      s.y = Random(200);
    }
  }
}

class PlainStars : public ::testing::Test {
 protected:
  // The stars and the buffer were the test's own.
  void TearDown() override {
    STARS_ResetState();
    VGA_ResetState();
  }
};

TEST_F(PlainStars, MoveMatchesTheStarByStarLoop) {
  Gen g{99};
  for (int trial = 0; trial < 400; ++trial) {
    const int n = trial < 40 ? trial : 1 + g.Below(trial < 390 ? 300 : 10000);
    std::vector<Star> moved(static_cast<std::size_t>(n));
    for (Star& s : moved) s = AnyStar(g);
    std::vector<Star> expected = moved;
    RandomSeed = static_cast<std::uint32_t>(g.Below(1 << 30));
    Stars = moved.data();
    StarsInUse = static_cast<std::uint16_t>(n);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << n << " stars");
    for (int step = 0; step < 3; ++step) {
      const std::uint32_t before = RandomSeed;
      PlainMove(expected);
      const std::uint32_t after = RandomSeed;
      RandomSeed = before;
      STARS_Move();
      ASSERT_EQ(RandomSeed, after) << "step " << step;
      for (int i = 0; i < n; ++i) {
        const Star& a = moved[static_cast<std::size_t>(i)];
        const Star& b = expected[static_cast<std::size_t>(i)];
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.colour == b.colour && a.speed == b.speed)
            << "step " << step << ", star " << i;
      }
    }
  }
}

TEST_F(PlainStars, DrawMatchesPutPixelInIndexOrder) {
  Gen g{7};
  std::vector<std::uint8_t> drawn(64000);
  std::vector<std::uint8_t> expected(64000);
  for (int trial = 0; trial < 100; ++trial) {
    const int n = 1 + g.Below(3000);
    std::vector<Star> stars(static_cast<std::size_t>(n));
    for (Star& s : stars) s = AnyStar(g);
    // Many stars share a few pixels: the last one drawn must show.
    for (int i = 0; i < n; i += 3) stars[static_cast<std::size_t>(i)].x = 5;
    std::fill(expected.begin(), expected.end(), 0);
    FrameBuffer = expected.data();
    for (const Star& s : stars) {
      VGA_PutPixel(static_cast<std::int16_t>(s.x), static_cast<std::int16_t>(s.y), s.colour);
    }
    std::fill(drawn.begin(), drawn.end(), 0);
    FrameBuffer = drawn.data();
    Stars = stars.data();
    StarsInUse = static_cast<std::uint16_t>(n);
    STARS_Draw();
    ASSERT_EQ(drawn, expected) << "trial " << trial;
  }
}
}  // namespace
