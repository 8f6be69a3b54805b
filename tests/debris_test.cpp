/*
 * Checks how debris particles are laid out from a 256-byte ship picture, given random speeds, then
 * plotted and moved. DEBRIS_Start fills the shared Debris array and draws from RandomSeed, so its
 * test sets the seed first and repeats the draws with a generator of its own. DEBRIS_Step works on
 * the same array, so its test writes particles there directly and reads the plotted pixels from
 * FrameBuffer.
 */
#include "duel/debris.h"

#include <array>
#include <gtest/gtest.h>

#include "base/random.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "tests/duel_support.h"
#include "tests/support.h"

namespace {
// A 17-wide grid from column 1 of row 0, colours in the picture's own order,
// four draws per particle (5, 2, 5, 2).
TEST(Debris, StartLaysTheParticlesOutAndDrawsTheirSpeeds) {
  std::array<std::uint8_t, 256> picture{};
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
  RandomSeed = 0;
  DEBRIS_Start(100, 50, picture.data());
  struct Case {
    std::size_t j;
    int x, y, colour;
  };
  // Particle j lies at column (j + 1) % 17 and row (j + 1) / 17: j = 16 gives column 0 of row 1,
  // hence (100, 51). Particle 256 has no pixel of its own in the picture and is expected to take
  // the last one, 255.
  const Case cases[] = {{0, 101, 50, 0},     {15, 116, 50, 15},   {16, 100, 51, 16},
                        {32, 116, 51, 32},   {33, 100, 52, 33},   {237, 100, 64, 237},
                        {253, 116, 64, 253}, {254, 100, 65, 254}, {255, 101, 65, 255},
                        {256, 102, 65, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(Debris[c.j].x, c.x) << "particle " << c.j;
    EXPECT_EQ(Debris[c.j].y, c.y) << "particle " << c.j;
    EXPECT_EQ(Debris[c.j].colour, c.colour) << "particle " << c.j;
  }
  RandomCopy r;
  auto speed = [&r] {
    // The size is drawn before the sign and is 1 to 5, so no particle stands still on either axis.
    int v = r.Next(5) + 1;
    return r.Next(2) == 1 ? -v : v;
  };
  for (std::size_t j = 0; j < Debris.size(); ++j) {
    const int dx = speed();
    const int dy = speed();
    EXPECT_EQ(Debris[j].dx, dx) << j;
    EXPECT_EQ(Debris[j].dy, dy) << j;
  }
  // Equal seeds at the end show that the start made no draws beyond those repeated here.
  EXPECT_EQ(RandomSeed, r.seed);
}

TEST(Debris, StartFromAShipNearTheWrapOfTheCoordinates) {
  std::array<std::uint8_t, 256> picture{};
  DEBRIS_Start(65535, 32767, picture.data());
  EXPECT_EQ(Debris[0].x, 0);        // 65535 + 1, wrapped
  EXPECT_EQ(Debris[16].y, -32768);  // 32767 + 1
}

// Plotted only inside the screen, colour 0 included; every particle moves.
TEST(Debris, StepPlotsInsideTheScreenAndMovesEveryParticle) {
  RunProgram({}, [] {
    VGA_Init();
    VGA_FillRect(0, 0, 319, 199, 7);
    // The rest are parked far outside the screen, so that the pixels counted below come from the
    // particles set one by one.
    Debris.fill({-1000, -1000, 9, 1, 1});
    Debris[0] = {319, 199, 33, 1, 1};
    Debris[1] = {320, 100, 34, -1, 2};
    Debris[2] = {100, -1, 35, 3, 1};
    Debris[3] = {0, 50, 36, -3, 5};
    Debris[4] = {10, 20, 0, 1, -1};
    Debris[5] = {32767, 60, 37, 1, 1};
    DEBRIS_Step();
    EXPECT_EQ(FrameBuffer[199 * 320 + 319], 33);
    // Particle 1 at (320, 100) would land on this offset if its column were not checked, since 100
    // * 320 + 320 is 101 * 320.
    EXPECT_EQ(FrameBuffer[101 * 320 + 0], 7);
    EXPECT_EQ(FrameBuffer[50 * 320 + 0], 36);
    EXPECT_EQ(FrameBuffer[20 * 320 + 10], 0);  // colour 0 is plotted black
    int changed = 0;
    for (std::size_t i = 0; i < kScreenBytes; ++i) changed += FrameBuffer[i] != 7;
    // Particles 0, 3 and 4 are the ones inside; the black one counts too, as 0 differs from the
    // background 7.
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(Debris[0].x, 320);
    EXPECT_EQ(Debris[0].y, 200);
    EXPECT_EQ(Debris[1].x, 319);
    EXPECT_EQ(Debris[1].y, 102);
    EXPECT_EQ(Debris[2].y, 0);
    EXPECT_EQ(Debris[3].x, -3);
    EXPECT_EQ(Debris[5].x, -32768);
    EXPECT_EQ(Debris[255].x, -999);
    VGA_FillRect(0, 0, 319, 199, 7);
    DEBRIS_Step();
    EXPECT_EQ(FrameBuffer[55 * 320 + 0], 7);  // at (-3, 55) now: not plotted
    // Particles 1 and 2 began outside and have moved into view, so being off the screen must not
    // retire a particle.
    EXPECT_EQ(FrameBuffer[102 * 320 + 319], 34);
    EXPECT_EQ(FrameBuffer[0 * 320 + 103], 35);
  });
}
}  // namespace
