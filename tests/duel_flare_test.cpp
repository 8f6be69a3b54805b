#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "duel/match.h"
#include "tests/duel_support.h"

namespace {
std::int16_t Damped(std::int16_t dy) {
  return static_cast<std::int16_t>(dy > 0 ? dy - 1 : dy < 0 ? dy + 1 : 0);
}

// Released in the second player's first turn, from seed 0 (no pictures, so
// nothing draws before), and moved once in the same turn; the shared
// countdown damps flares 20 and 41 in that step, 12 and 33 in the next.
TEST(Flares, ReleaseSpreadsOverTheShipAndDampsEveryTwentyFirstStep) {
  DuelRun run;
  run.script = "1 down X\n1 down LAlt\n4 down Esc\n";
  RunProgram(run.Options(), run.Match());
  RandomCopy r;
  const std::set<std::size_t> firstDamped = {20, 41};
  const Player& first = run.After(1)[1];
  EXPECT_EQ(first.flaresActive, 1);
  EXPECT_EQ(first.flareReady, 1);
  EXPECT_EQ(first.flareDampTimer, 12);
  for (std::size_t j = 0; j < 50; ++j) {
    const int dy = 3 - r.Next(7);
    const int x = 150 - r.Next(16);
    const int y = r.Next(16) + 92;
    const Flare& f = first.flares[j];
    EXPECT_EQ(f.dx, -1) << j;
    EXPECT_EQ(f.x, x - 1) << j;
    EXPECT_EQ(f.y, y + dy) << j;
    EXPECT_EQ(f.dy, firstDamped.contains(j) ? Damped(static_cast<std::int16_t>(dy)) : dy) << j;
  }
  const std::set<std::size_t> secondDamped = {12, 33};
  const Player& second = run.After(2)[1];
  EXPECT_EQ(second.flareDampTimer, 4);
  for (std::size_t j = 0; j < 50; ++j) {
    const Flare& a = first.flares[j];
    const Flare& b = second.flares[j];
    EXPECT_EQ(b.x, a.x - 1) << j;
    EXPECT_EQ(b.y, a.y + a.dy) << j;
    EXPECT_EQ(b.dy, secondDamped.contains(j) ? Damped(a.dy) : a.dy) << j;
  }
}

// The update in which flaresActive last went from 1 to 0.
std::size_t FlaresEnd(const DuelRun& run) {
  for (std::size_t k = 1; k < run.seen.size(); ++k) {
    if (run.After(k - 1)[1].flaresActive == 1 && run.After(k)[1].flaresActive == 0) return k;
  }
  return 0;
}

bool AnyInside(const Player& p) {
  for (const Flare& f : p.flares) {
    if (f.x > 0 && f.x < 320 && f.y > 0 && f.y < 200) return true;
  }
  return false;
}

// The primary weapon is silent while the flares fly; with X held a new
// release comes only once every flare has left the screen.
TEST(Flares, EndWhenTheLastLeavesTheScreenAndSilenceThePrimaryMeanwhile) {
  DuelRun once;
  once.script = "1 down X\n1 down LAlt\n2 up X\n400 down Esc\n";
  RunProgram(once.Options(), once.Match());
  const std::size_t end = FlaresEnd(once);
  ASSERT_GT(end, 100U);
  EXPECT_TRUE(AnyInside(once.After(end - 1)[1]));
  EXPECT_FALSE(AnyInside(once.After(end)[1]));
  for (std::size_t k = 1; k <= end; ++k) {
    ASSERT_EQ(once.After(k)[1].fireCounter, 0) << k;
    ASSERT_EQ(once.After(k)[1].shotsInFlight, 0) << k;
  }
  EXPECT_EQ(once.After(end + 1)[1].fireCounter, 1);

  DuelRun held;
  held.script = "1 down X\n1 down LAlt\n400 down Esc\n";
  RunProgram(held.Options(), held.Match());
  EXPECT_EQ(FlaresEnd(held), end);
  std::vector<std::size_t> releases;
  for (std::size_t k = 1; k < held.seen.size(); ++k) {
    if (held.After(k - 1)[1].flaresActive == 0 && held.After(k)[1].flaresActive == 1) {
      releases.push_back(k);
    }
  }
  ASSERT_GE(releases.size(), 2U);
  EXPECT_EQ(releases[0], 1U);
  EXPECT_EQ(releases[1], end + 1);
  for (std::size_t k = 1; k < held.seen.size(); ++k) {
    ASSERT_EQ(held.After(k)[1].shotsInFlight, 0) << k;
  }
}

// The missile, moved to (201, 50) in the first player's turn, against one
// flare in the second player's turn; bounds inclusive.
TEST(Flares, CatchTheMissileOnlyInsideItsCore) {
  struct Case {
    std::int16_t x, y;
    bool caught;
  };
  const Case cases[] = {{207, 54, true},  {201, 50, true},  {204, 52, true},  {208, 50, false},
                        {200, 50, false}, {201, 55, false}, {201, 49, false}, {207, 55, false}};
  for (const Case& c : cases) {
    DuelRun run;
    run.script = "3 down Esc\n";
    run.setup = [&c] {
      Player& hunter = Players[0];
      hunter.missileActive = 1;
      hunter.missileX = 200;
      hunter.missileY = 50;
      Player& miner = Players[1];
      miner.flaresActive = 1;
      miner.flareDampTimer = 20;
      miner.flares[49] = {c.x, c.y, -1, 0};  // the last flare: all 50 are compared
    };
    RunProgram(run.Options(), run.Match());
    const auto& after = run.After(1);
    EXPECT_EQ(after[0].missileX, 201);
    EXPECT_EQ(after[0].missileActive, c.caught ? 0 : 1) << c.x << ", " << c.y;
    EXPECT_EQ(after[1].flares[49].x, c.x - 1);  // the flare flies on
    EXPECT_EQ(after[1].flaresActive, 1);
  }
}

// A flare at x 0 or y 0 is gone: the flight ends in the turn the last one
// reaches column 0, and the primary fires again from the next turn.
TEST(Flares, ALastFlareOnColumnZeroEndsTheFlight) {
  DuelRun run;
  run.script = "1 down LAlt\n5 down Esc\n";
  run.setup = [] {
    Player& miner = Players[1];
    miner.fireDelay = 0;
    miner.flaresActive = 1;
    miner.flareDampTimer = 20;
    miner.flares[3] = {1, 50, -1, 0};
  };
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(1)[1].flaresActive, 0);
  EXPECT_EQ(run.After(1)[1].shotsInFlight, 0);
  EXPECT_EQ(run.After(2)[1].shotsInFlight, 1);
}
}  // namespace
