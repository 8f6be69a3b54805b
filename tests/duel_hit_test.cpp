#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "duel/debris.h"
#include "duel/flares.h"
#include "duel/hit.h"
#include "duel/match.h"
#include "tests/duel_support.h"

namespace {
Shot At(std::uint16_t x, std::uint16_t y) { return {x, y, 1}; }

TEST(HitTests, PointInBoxIsStrictOnAllSides) {
  struct Case {
    std::uint16_t px, py;
    bool inside;
  };
  const Case cases[] = {{101, 51, true},  {107, 57, true},  {100, 51, false}, {108, 51, false},
                        {101, 50, false}, {101, 58, false}, {104, 54, true},  {0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(HIT_PointInBox(100, 50, c.px, c.py), c.inside) << c.px << ", " << c.py;
  }
}

// Only the four test points of the ship count.
TEST(HitTests, ShipStruckByItsFourTestPointsOnly) {
  Player ship;
  ship.x = 100;
  ship.y = 50;
  struct Case {
    std::uint16_t bx, by;
    bool struck;
  };
  const Case cases[] = {
      {99, 49, true},    // (x, y)
      {107, 49, true},   // (x + 8, y)
      {99, 57, true},    // (x, y + 8)
      {107, 57, true},   // (x + 8, y + 8)
      {100, 50, false},  // the box's corner on a test point is not inside
      {108, 58, false},  // the lower right quarter holds no test point
      {100, 57, false},  // the box's columns fall between the test points'
      {107, 50, false},  // and here its rows
      {92, 49, false},  {111, 60, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HIT_ShipStruck(ship, c.bx, c.by), c.struck) << c.bx << ", " << c.by;
  }
  ship.destroyed = 1;
  EXPECT_FALSE(HIT_ShipStruck(ship, 99, 49));
}

// The top-left point of s strictly inside the 8 by 6 box at t; not symmetric.
TEST(HitTests, ShotOnShotUsesAnEightBySixBox) {
  struct Case {
    std::uint16_t sx, sy;
    bool hit;
  };
  const Case cases[] = {{101, 51, true},  {107, 55, true},  {100, 51, false}, {108, 51, false},
                        {101, 50, false}, {101, 56, false}, {104, 53, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(HIT_ShotOnShot(At(c.sx, c.sy), At(100, 50)), c.hit) << c.sx << ", " << c.sy;
  }
  EXPECT_FALSE(HIT_ShotOnShot(At(100, 50), At(101, 51)));
}

TEST(HitTests, FlaresAreGoneWhenNoneIsStrictlyInsideTheScreen) {
  struct Case {
    std::int16_t x, y;
    bool gone;
  };
  const Case cases[] = {{0, 0, true},   {1, 1, false},    {319, 199, false}, {320, 100, true},
                        {100, 0, true}, {0, 100, true},   {100, 200, true},  {-5, 50, true},
                        {50, -1, true}, {160, 100, false}};
  for (const Case& c : cases) {
    Player p;
    p.flares[49] = {c.x, c.y, -1, 0};
    EXPECT_EQ(FLARES_AllGone(p), c.gone) << c.x << ", " << c.y;
  }
}

// One active shot of the first player, alone on the field, for one update.
struct FlightCase {
  std::int8_t velocity;
  std::uint16_t x;
  bool flies;
  std::uint16_t after;
};

TEST(Shots, LeaveTheFieldAtTheExactBounds) {
  const FlightCase cases[] = {
      {4, 304, true, 308},                       // 312 is below 316
      {4, 308, false, 66},                       // 316 is not: back to the muzzle, inactive
      {-3, 3, false, 66},                        // 3 is not above 3
      {-3, 4, true, 1},    {0, 200, true, 200},  // velocity 0 stays
      {0, 311, true, 311}, {0, 312, false, 66}, {127, 184, true, 311}, {127, 185, false, 66},
  };
  for (const FlightCase& c : cases) {
    DuelRun run;
    run.script = "3 down Esc\n";
    run.setup = [&c] {
      Player& p = Players[0];
      p.shotVelocity = c.velocity;
      p.shots[0] = At(c.x, 30);
      p.shotsInFlight = 1;
    };
    RunProgram(run.Options(), run.Match());
    const Player& p = run.After(1)[0];
    EXPECT_EQ(p.shots[0].active, c.flies ? 1 : 0) << int{c.velocity} << " from " << c.x;
    EXPECT_EQ(p.shots[0].x, c.after) << int{c.velocity} << " from " << c.x;
    EXPECT_EQ(p.shots[0].y, c.flies ? 30 : 96);
    EXPECT_EQ(p.shotsInFlight, c.flies ? 1 : 0);
  }
}

// Two shots that meet end both; a slot that is met waits at its owner's
// muzzle again, so the next shot fired from it starts there.
TEST(Shots, ShotAgainstShotRemovesBoth) {
  DuelRun run;
  run.script = "2 down LCtrl\n3 up LCtrl\n5 down Esc\n";
  run.setup = [] {
    Players[0].shots[0] = At(100, 96);
    Players[0].shotsInFlight = 1;
    Players[0].fireDelay = 0;
    Players[1].shots[0] = At(106, 98);  // met in the second player's turn
    Players[1].shotsInFlight = 1;
  };
  RunProgram(run.Options(), run.Match());
  const auto& after = run.After(1);
  EXPECT_EQ(after[0].shots[0].active, 0);
  EXPECT_EQ(after[1].shots[0].active, 0);
  EXPECT_EQ(after[0].shotsInFlight, 0);
  EXPECT_EQ(after[1].shotsInFlight, 0);
  EXPECT_EQ(after[1].shots[0].x, 142);
  EXPECT_EQ(after[1].shots[0].y, 96);
  const Player& refired = run.After(2)[0];
  EXPECT_EQ(refired.shots[0].active, 1);
  EXPECT_EQ(refired.shots[0].x, 70);  // from the muzzle at 66, not from where it was met
  EXPECT_EQ(refired.shots[0].y, 96);
}

// Shots on the same row pass through each other: the box test is strict.
TEST(Shots, ShotsOnTheSameRowPassEachOther) {
  DuelRun run;
  run.script = "3 down Esc\n";
  run.setup = [] {
    Players[0].shots[0] = At(100, 96);
    Players[0].shotsInFlight = 1;
    Players[1].shots[0] = At(106, 96);
    Players[1].shotsInFlight = 1;
  };
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(1)[0].shots[0].x, 104);
  EXPECT_EQ(run.After(1)[1].shots[0].x, 103);
  EXPECT_EQ(run.After(2)[0].shots[0].x, 108);
}

TEST(Shots, TheFrozenShotsOfADestroyedSideStillBlock) {
  DuelRun run;
  run.script = "3 down Esc\n";
  run.setup = [] {
    MATCH_DestroyShip(Players[1]);
    Players[1].shots[4] = At(120, 94);
    Players[1].shotsInFlight = 1;
    Players[0].shots[0] = At(118, 96);  // moves to 122 and meets it in the next turn
    Players[0].shotsInFlight = 1;
  };
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(1)[0].shots[0].x, 122);
  EXPECT_EQ(run.After(1)[1].shots[4].active, 1);
  EXPECT_EQ(run.After(2)[0].shots[0].active, 0);
  EXPECT_EQ(run.After(2)[1].shots[4].active, 0);
  EXPECT_EQ(run.After(2)[0].shotsInFlight, 0);
  EXPECT_EQ(run.After(2)[1].shotsInFlight, 0);
}

// A velocity 0 shot put next to the second ship: it strikes (and loses a
// shield level) or stays where it is for ever.
TEST(Shots, StrikeOnlyWhenATestPointLiesInsideTheBox) {
  struct Case {
    std::uint16_t x, y;
    bool strikes;
  };
  const Case cases[] = {
      {149, 91, true}, {157, 99, true}, {158, 100, false}, {150, 92, false}, {151, 93, true}};
  for (const Case& c : cases) {
    DuelRun run;
    run.script = "4 down Esc\n";
    run.setup = [&c] {
      Players[0].shotVelocity = 0;
      Players[0].shots[7] = At(c.x, c.y);
      Players[0].shotsInFlight = 1;
    };
    RunProgram(run.Options(), run.Match());
    const auto& after = run.After(3);
    EXPECT_EQ(after[1].shieldLevel, c.strikes ? 7 : 8) << c.x << ", " << c.y;
    EXPECT_EQ(after[0].shots[7].active, c.strikes ? 0 : 1) << c.x << ", " << c.y;
    EXPECT_EQ(after[0].shots[7].x, c.strikes ? 66 : c.x);
  }
}

// Strikes counted from the shield and hull sums of the second ship while the
// first fires its default weapon at it.
struct StrikeCase {
  std::uint8_t shield, hull;
  int strikesToDestroy;
};

TEST(Hits, ShieldThenHullThenTheShip) {
  const StrikeCase cases[] = {{3, 8, 11}, {0, 1, 1}, {8, 8, 16}, {0, 8, 8}};
  for (const StrikeCase& c : cases) {
    DuelRun run;
    run.script = "1 down RCtrl\n160 down Esc\n";
    run.setup = [&c] {
      Players[1].shieldLevel = c.shield;
      Players[1].hull = c.hull;
    };
    RunProgram(run.Options(), run.Match());
    int strikes = 0;
    int destroyedAt = -1;
    for (std::size_t k = 1; k < run.seen.size(); ++k) {
      const Player& before = run.After(k - 1)[1];
      const Player& now = run.After(k)[1];
      if (before.destroyed != 0) {
        EXPECT_EQ(now.hull, 0);  // shots pass over a destroyed ship
        EXPECT_EQ(now.shieldLevel, before.shieldLevel);
        continue;
      }
      if (now.shieldLevel + now.hull < before.shieldLevel + before.hull) ++strikes;
      if (now.destroyed != 0) destroyedAt = strikes;
      if (strikes == c.shield) {
        EXPECT_EQ(now.shieldLevel, 0);
        EXPECT_EQ(now.hull, c.hull);
      }
      EXPECT_EQ(run.After(k)[0].shotsInFlight, [&] {
        int active = 0;
        for (const Shot& s : run.After(k)[0].shots) active += s.active;
        return active;
      }());
    }
    EXPECT_EQ(destroyedAt, c.strikesToDestroy) << int{c.shield} << "/" << int{c.hull};
    const auto& last = run.After(run.seen.size() - 1);
    EXPECT_EQ(last[1].destroyed, 1);
    EXPECT_EQ(last[1].hull, 0);
    EXPECT_EQ(MatchResult, 0);
  }
}

// Held from the first update: the missile leaves at once, flies one pixel
// a frame, and destroys the full ship in one strike.
TEST(Missile, DestroysAFullShipAtOnceAndStopsTheClock) {
  DuelRun run;
  run.script = "1 down RShift\n1 down RCtrl\n330 down Esc\n";
  run.frameMicroseconds = 100000;  // a clock step every 10 frames
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(1)[0].missileActive, 1);
  EXPECT_EQ(run.After(1)[0].missileX, 67);
  EXPECT_EQ(run.After(1)[0].missileY, 96);
  EXPECT_EQ(run.After(76)[1].destroyed, 0);
  EXPECT_EQ(run.After(76)[0].missileX, 142);
  const auto& hit = run.After(77);
  EXPECT_EQ(hit[1].destroyed, 1);
  EXPECT_EQ(hit[1].hull, 0);
  EXPECT_EQ(hit[1].shieldLevel, 8);
  EXPECT_EQ(hit[0].missileActive, 0);
  EXPECT_EQ(hit[0].shotsInFlight, 0);  // the primary stays silent while armed
  EXPECT_EQ(MatchResult, 0);
  EXPECT_EQ(run.clocks[77], 83);     // seven steps, at frames 10 to 70
  EXPECT_EQ(run.clocks.back(), 83);  // and no more
  // A new missile as soon as the last one has ended; over a destroyed ship
  // it flies on to x 311.
  EXPECT_EQ(run.After(78)[0].missileActive, 1);
  EXPECT_EQ(run.After(78)[0].missileX, 67);
  EXPECT_EQ(run.After(322)[0].missileX, 311);
  EXPECT_EQ(run.After(322)[0].missileActive, 1);
  EXPECT_EQ(run.After(323)[0].missileActive, 0);
  EXPECT_EQ(run.After(323)[0].missileX, 311);
  EXPECT_EQ(run.After(324)[0].missileActive, 1);
}

TEST(Missile, SteersOnEverySecondFrameTowardsTheTarget) {
  DuelRun run;
  run.script = "1 down RShift\n1 down RCtrl\n1 down S\n2 up RCtrl\n30 down Esc\n";
  RunProgram(run.Options(), run.Match());
  // Launched at y 96 while the target sinks by 1 a frame from 92.
  std::vector<std::uint16_t> ys;
  for (std::size_t k = 1; k <= 6; ++k) ys.push_back(run.After(k)[0].missileY);
  EXPECT_EQ(ys, (std::vector<std::uint16_t>{96, 97, 97, 98, 98, 99}));
  EXPECT_EQ(run.After(1)[0].missileSteerPhase, 1);
  EXPECT_EQ(run.After(2)[0].missileSteerPhase, 0);
}

// Debris rows as laid out by the start, read back one step later.
TEST(Missile, DebrisStartsOnTheVictimInASeventeenWideGrid) {
  DuelRun run;
  run.script = "1 down RShift\n1 down RCtrl\n80 down Esc\n";
  run.pictures = true;
  std::vector<DebrisParticle> firstDrawn;
  run.onFrame = [&firstDrawn](std::uint32_t frame) {
    if (frame == 78) firstDrawn.assign(Debris.begin(), Debris.end());
  };
  RunProgram(run.Options(), run.Match());
  ASSERT_EQ(firstDrawn.size(), 257U);
  struct Case {
    std::size_t j;
    int x, y;
  };
  const Case cases[] = {{0, 151, 92},    {15, 166, 92},   {16, 150, 93},  {32, 166, 93},
                        {237, 150, 106}, {254, 150, 107}, {256, 152, 107}};
  for (const Case& c : cases) {
    const DebrisParticle& d = firstDrawn[c.j];
    EXPECT_EQ(d.x - d.dx, c.x) << "particle " << c.j;
    EXPECT_EQ(d.y - d.dy, c.y) << "particle " << c.j;
  }
  for (std::size_t j = 0; j < firstDrawn.size(); ++j) {
    const DebrisParticle& d = firstDrawn[j];
    EXPECT_TRUE(d.dx != 0 && d.dy != 0 && d.dx >= -5 && d.dx <= 5 && d.dy >= -5 && d.dy <= 5) << j;
    EXPECT_EQ(d.colour, ShipPixel(0, static_cast<int>(std::min<std::size_t>(j, 255) / 16),
                                  static_cast<int>(std::min<std::size_t>(j, 255) % 16)))
        << j;
  }
}
}  // namespace
