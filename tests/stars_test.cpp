/*
 * Checks how the starfield is made, moved, drawn and released on the headless machine. Each test
 * hands RunProgram a body that calls STARS_Init before it touches the stars and copies results
 * into locals captured by reference, because STARS_Done leaves Stars null; the expectations follow
 * once the run has ended. Expected random values come from Sequence, which repeats the generator's
 * step from the same seed.
 */
#include "gfx/stars.h"

#include <cstring>
#include <gtest/gtest.h>

#include "tests/machine_fixture.h"

namespace {
// The generator of the program, step by step, for the expected draws.
struct Sequence {
  std::uint32_t seed = 0;
  std::uint16_t Next(std::uint16_t n) {
    seed = seed * 134775813U + 1U;
    // The high half of the 64-bit product scales the seed to 0..n-1; without the widening cast
    // that half would be lost. From seed 0 the first step gives seed 1, so Next(320) is 0; the
    // second gives 134775814, so Next(200) is 6.
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
  }
};

// Measures in a run of its own and reads the free memory before STARS_Done hands the array back;
// after it the difference would be 0.
std::uint32_t BytesTaken(std::uint16_t n) {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  RunProgram(ScreenOptions(), OnScreen([&] {
               before = PC_MemFree();
               STARS_Init(n);
               after = PC_MemFree();
               STARS_Done();
             }));
  return before - after;
}

TEST(Stars, CountIsCappedAtTenThousand) {
  for (const std::uint16_t asked : {std::uint16_t{1}, std::uint16_t{9999}, std::uint16_t{10000},
                                    std::uint16_t{10001}, std::uint16_t{65535}}) {
    std::uint16_t inUse = 0;
    RunProgram(ScreenOptions(), OnScreen([&] {
                 STARS_Init(asked);
                 inUse = StarsInUse;
                 STARS_Done();
               }));
    const std::uint16_t expected = asked > 10000 ? 10000 : asked;
    EXPECT_EQ(inUse, expected) << "asked " << asked;
    // A star takes 6 bytes: two each for x and y, one each for colour and speed. The cap holds for
    // memory too, so asking for 65535 still takes 60000 bytes.
    EXPECT_EQ(BytesTaken(asked), expected * 6U) << "asked " << asked;
  }
}

TEST(Stars, DoneGivesTheMemoryBackAndKeepsTheCount) {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  std::uint16_t inUse = 0;
  const Star* stars = nullptr;
  RunProgram(ScreenOptions(), OnScreen([&] {
               before = PC_MemFree();
               STARS_Init(500);
               STARS_Done();
               after = PC_MemFree();
               // The count still says 500 while Stars is null, so StarsInUse alone does not tell
               // whether there is an array to walk.
               inUse = StarsInUse;
               stars = Stars;
             }));
  EXPECT_EQ(after, before);
  EXPECT_EQ(inUse, 500);
  EXPECT_EQ(stars, nullptr);
}

// The draws come in the order x, y, colour, speed for each star in turn, from
// the generator's first number on.
TEST(Stars, FirstStarfieldFollowsTheSequence) {
  std::array<Star, 50> made{};
  std::uint32_t seedAfter = 0;
  RunProgram(ScreenOptions(), OnScreen([&] {
               STARS_Init(50);
               std::memcpy(made.data(), Stars, sizeof made);
               seedAfter = RandomSeed;
               STARS_Done();
             }));
  // Starting at seed 0 also requires that nothing in the run draws a number before STARS_Init.
  Sequence s;
  for (const Star& star : made) {
    EXPECT_EQ(star.x, s.Next(320));
    EXPECT_EQ(star.y, s.Next(200));
    EXPECT_EQ(star.colour, s.Next(20) + 10);
    EXPECT_EQ(star.speed, s.Next(2) + 1);
  }
  EXPECT_EQ(seedAfter, s.seed);
}

TEST(Stars, OneStarChangesOnePixel) {
  int changed = 0;
  std::uint8_t colour = 0;
  RunProgram(ScreenOptions(), OnScreen([&] {
               STARS_Init(1);
               STARS_Draw();
               for (std::size_t i = 0; i < 64000; ++i) {
                 if (FrameBuffer[i] != 0) {
                   ++changed;
                   colour = FrameBuffer[i];
                 }
               }
               STARS_Done();
             }));
  EXPECT_EQ(changed, 1);
  EXPECT_GE(colour, 10);
  EXPECT_LE(colour, 29);
}

// Where two stars share a pixel the later one shows.
TEST(Stars, LaterStarCoversEarlierOne) {
  std::uint8_t shown = 0;
  RunProgram(ScreenOptions(), OnScreen([&] {
               STARS_Init(2);
               Stars[0] = {7, 9, 11, 1};
               Stars[1] = {7, 9, 25, 2};
               STARS_Draw();
               shown = FrameBuffer[9 * 320 + 7];
               STARS_Done();
             }));
  EXPECT_EQ(shown, 25);
}

struct MoveCase {
  std::uint16_t x;
  std::uint8_t speed;
  std::uint16_t afterOne;  // 319: wrapped
  std::uint16_t afterTwo;
};

// A star moves while its speed is smaller than its column and otherwise
// wraps to column 319 on a new row; it never stops at column 0.
TEST(Stars, MoveAndWrap) {
  // With {3, 2}, 2 < 3 moves the star to column 1, then 2 < 1 fails and it wraps to 319. With {2,
  // 2} the equal values wrap at once, and the next move gives 317.
  const MoveCase cases[] = {
      {3, 2, 1, 319},   {2, 2, 319, 317}, {1, 2, 319, 317}, {2, 1, 1, 319},
      {1, 1, 319, 318}, {0, 1, 319, 318}, {0, 2, 319, 317}, {319, 2, 317, 315},
  };
  for (const MoveCase& c : cases) {
    Star one{};
    Star two{};
    std::uint32_t seedBefore = 0;
    std::uint32_t seedAfterOne = 0;
    RunProgram(ScreenOptions(), OnScreen([&] {
                 STARS_Init(1);
                 Stars[0] = {c.x, 50, 20, c.speed};
                 seedBefore = RandomSeed;
                 STARS_Move();
                 one = Stars[0];
                 seedAfterOne = RandomSeed;
                 STARS_Move();
                 two = Stars[0];
                 STARS_Done();
               }));
    SCOPED_TRACE(testing::Message() << "x " << c.x << " speed " << int{c.speed});
    EXPECT_EQ(one.x, c.afterOne);
    EXPECT_EQ(two.x, c.afterTwo);
    EXPECT_EQ(one.colour, 20);
    EXPECT_EQ(one.speed, c.speed);
    // A wrapping star draws its new row; a moving one draws nothing.
    Sequence s{seedBefore};
    if (c.afterOne == 319) {
      EXPECT_EQ(one.y, s.Next(200));
    } else {
      EXPECT_EQ(one.y, 50);
    }
    // A wrap must cost exactly one draw and a plain move none, or the random numbers that follow
    // would shift.
    EXPECT_EQ(seedAfterOne, s.seed);
  }
}

TEST(Stars, ManyMovesKeepEveryStarOnScreenWithItsLook) {
  bool ok = true;
  RunProgram(ScreenOptions(), OnScreen([&] {
               STARS_Init(10000);
               std::array<std::pair<std::uint8_t, std::uint8_t>, 10000> looks{};
               for (std::size_t i = 0; i < looks.size(); ++i)
                 looks[i] = {Stars[i].colour, Stars[i].speed};
               // A star of speed 1 at column 319 reaches column 1 after 318 moves and wraps on the
               // 319th, so 400 moves take every star through at least one wrap.
               for (int frame = 0; frame < 400; ++frame) {
                 STARS_Move();
                 for (std::size_t i = 0; i < looks.size(); ++i) {
                   const Star& s = Stars[i];
                   // STARS_Init can place a star at column 0, so the lower bound of 1 holds only
                   // once a move has been made.
                   if (s.x < 1 || s.x > 319 || s.y > 199 || s.colour != looks[i].first ||
                       s.speed != looks[i].second) {
                     ok = false;
                   }
                 }
               }
               STARS_Done();
             }));
  EXPECT_TRUE(ok);
}

// The memory test comes first: one byte short stops the program with the
// message, exactly enough is taken.
TEST(Stars, MemoryTestStopsWithTheMessage) {
  struct Case {
    std::uint16_t stars;
    std::uint32_t spare;  // bytes free after the frame buffer
    int status;
  };
  // 200 stars need 1200 bytes and one star needs 6. For 10001 the memory test must use the capped
  // count: 10000 stars, 60000 bytes.
  const Case cases[] = {
      {200, 1200, 0}, {200, 1199, 1}, {10001, 60000, 0}, {10001, 59999, 1}, {1, 5, 1}};
  for (const Case& c : cases) {
    // No case asks for 99 stars, so finding 99 afterwards means STARS_Init did not return to the
    // body.
    std::uint16_t inUse = 99;
    HL_Options options = ScreenOptions();
    options.memory = 64000 + c.spare;
    const ProgramRun run = RunProgram(options, OnScreen([&] {
                                        STARS_Init(c.stars);
                                        inUse = StarsInUse;
                                      }));
    const std::string& shown = run.console;
    SCOPED_TRACE(testing::Message() << c.stars << " stars, " << c.spare << " bytes spare");
    EXPECT_EQ(run.status, c.status);
    if (c.status == 1) {
      EXPECT_EQ(shown, "Not enough memory for stars\n");
      EXPECT_EQ(PC_VideoMode(), kModeText);
      EXPECT_EQ(inUse, 99) << "no star is made before the test";
    } else {
      EXPECT_EQ(shown, "");
    }
  }
}
}  // namespace
