// The pass of a player's shots against a plain reference: every active shot
// compared with all 256 enemy slots in index order. Shots are packed into
// small clusters, stacked on one point, laid on the edges of the meeting box,
// near 0 and far beyond the field, so that whatever the pass does to find the
// meetings faster, it must find the same ones in the same order.
#include <cstdlib>
#include <gtest/gtest.h>

#include "base/random.h"
#include "duel/debris.h"
#include "duel/hit.h"
#include "duel/match.h"

namespace {
void Deactivate(Shot& s, Player& owner) {
  if (s.active == 0) return;
  s.active = 0;
  if (owner.shotsInFlight > 0) --owner.shotsInFlight;
}

void ToMuzzle(Shot& s, const Player& owner) {
  s.x = static_cast<std::uint16_t>(owner.x + owner.muzzleDX);
  s.y = static_cast<std::uint16_t>(owner.y + owner.muzzleDY);
}

void ReferencePass(Player& p, Player& o, std::uint8_t index) {
  for (Shot& s : p.shots) {
    if (s.active == 0) {
      ToMuzzle(s, p);
      continue;
    }
    for (Shot& t : o.shots) {
      if (t.active != 0 && s.active != 0 && HIT_ShotOnShot(s, t)) {
        Deactivate(s, p);
        Deactivate(t, o);
        ToMuzzle(t, o);
      }
    }
    const bool struck = HIT_ShipStruck(o, s.x, s.y);
    const std::int8_t v = p.shotVelocity;  // signed: the sums below sign-extend it
    if (s.x + 8 < 320 - v && s.x > std::abs(v) && !struck && s.active != 0) {
      s.x = static_cast<std::uint16_t>(s.x + v);
      continue;
    }
    if (struck) {
      if (o.shieldLevel > 0) {
        --o.shieldLevel;
      } else if (o.hull > 1) {
        --o.hull;
      } else {
        MATCH_DestroyShip(o);
        MatchResult = index;
      }
    }
    Deactivate(s, p);
    ToMuzzle(s, p);
  }
}

struct Gen {
  std::uint32_t seed;
  int Below(int n) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  }
};

// Where one cluster of shots lies: mostly in the field, sometimes at its
// top-left corner, sometimes far out, where coordinates exceed any grid.
std::uint16_t Centre(Gen& g, int span) {
  switch (g.Below(6)) {
    case 0: return static_cast<std::uint16_t>(g.Below(12));
    case 1: return static_cast<std::uint16_t>(65535 - g.Below(20));
    case 2: return static_cast<std::uint16_t>(g.Below(65536));
    default: return static_cast<std::uint16_t>(g.Below(span));
  }
}

void Fill(Gen& g, Player& p, std::uint16_t cx, std::uint16_t cy, int size) {
  p.x = static_cast<std::uint16_t>(g.Below(320));
  p.y = static_cast<std::uint16_t>(g.Below(200));
  p.muzzleDX = static_cast<std::int8_t>(g.Below(2) == 0 ? 16 : -8);
  p.muzzleDY = 4;
  p.shotVelocity = static_cast<std::int8_t>(g.Below(33) - 16);
  p.shieldLevel = static_cast<std::uint8_t>(g.Below(3));
  p.hull = static_cast<std::uint8_t>(1 + g.Below(3));
  p.destroyed = g.Below(8) == 0 ? 1 : 0;
  const int density = 1 + g.Below(100);
  const bool stacked = g.Below(5) == 0;
  p.shotsInFlight = 0;
  for (Shot& s : p.shots) {
    s.active = g.Below(100) < density ? 1 : 0;
    s.x = static_cast<std::uint16_t>(cx + (stacked ? 0 : g.Below(size)));
    s.y = static_cast<std::uint16_t>(cy + (stacked ? 0 : g.Below(size)));
    p.shotsInFlight = static_cast<std::uint8_t>(p.shotsInFlight + s.active);
  }
  // Now and then a count that disagrees with the slots, as setups can leave it.
  if (g.Below(10) == 0) p.shotsInFlight = static_cast<std::uint8_t>(g.Below(4));
}

void ExpectSame(const Player& a, const Player& b, const char* who) {
  SCOPED_TRACE(who);
  EXPECT_EQ(a.shotsInFlight, b.shotsInFlight);
  EXPECT_EQ(a.shieldLevel, b.shieldLevel);
  EXPECT_EQ(a.hull, b.hull);
  EXPECT_EQ(a.destroyed, b.destroyed);
  for (std::size_t k = 0; k < a.shots.size(); ++k) {
    ASSERT_EQ(a.shots[k].active, b.shots[k].active) << "slot " << k;
    ASSERT_EQ(a.shots[k].x, b.shots[k].x) << "slot " << k;
    ASSERT_EQ(a.shots[k].y, b.shots[k].y) << "slot " << k;
  }
}

TEST(ShotPass, MeetsTheSameShotsAsThePlainPassInTheSameOrder) {
  Gen g{12345};
  int met = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    const int size = 2 + g.Below(40);
    const std::uint16_t cx = Centre(g, 320);
    const std::uint16_t cy = Centre(g, 200);
    std::array<Player, 2> start{};
    Fill(g, start[0], cx, cy, size);
    // The other side's cluster lies on or right beside the first one's.
    Fill(g, start[1], static_cast<std::uint16_t>(cx + g.Below(9) - 4),
         static_cast<std::uint16_t>(cy + g.Below(7) - 3), size);
    const auto index = static_cast<std::uint8_t>(g.Below(2));
    const std::uint32_t seed = static_cast<std::uint32_t>(g.Below(1 << 30));

    std::array<Player, 2> expected = start;
    RandomSeed = seed;
    MatchResult = 255;
    Debris = {};
    ReferencePass(expected[index], expected[1 - index], index);
    const std::uint32_t expectedSeed = RandomSeed;
    const std::uint8_t expectedResult = MatchResult;
    const auto expectedDebris = Debris;

    Players = start;
    RandomSeed = seed;
    MatchResult = 255;
    Debris = {};
    MATCH_MoveShots(Players[index], Players[1 - index], index);

    ExpectSame(Players[0], expected[0], "first player");
    ExpectSame(Players[1], expected[1], "second player");
    EXPECT_EQ(RandomSeed, expectedSeed);
    EXPECT_EQ(MatchResult, expectedResult);
    for (std::size_t j = 0; j < Debris.size(); ++j) {
      ASSERT_EQ(Debris[j].x, expectedDebris[j].x);
      ASSERT_EQ(Debris[j].dx, expectedDebris[j].dx);
    }
    if (HasFailure()) return;
    // Only meetings end the other side's shots in this pass.
    for (std::size_t l = 0; l < start[1 - index].shots.size(); ++l) {
      met += start[1 - index].shots[l].active - expected[1 - index].shots[l].active;
    }
  }
  EXPECT_GT(met, 10000);  // the clusters did meet, many times
}
}  // namespace
