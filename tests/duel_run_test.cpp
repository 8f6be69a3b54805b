/*
 * Plays scripted duels from start to end and checks what they record. One duel is run twice and
 * its frame hashes compared, so a frame may depend on nothing but the script and the setup; its
 * states are then searched for the events the script should cause. A short match writes a state
 * file, and one line of it is checked for member order and values. After(k) is the state once k
 * updates have run.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "duel/match.h"
#include "tests/duel_support.h"
#include "tests/support.h"

namespace {
// Both ships steer and fire, the flares catch the missile, the second ship
// is worn down and explodes.
constexpr const char* kDuel =
    "1 down RCtrl\n1 down LAlt\n1 down Down\n1 down S\n30 up Down\n30 up S\n"
    "60 down X\n63 up X\n80 down RShift\n82 up RShift\n"
    "90 down Up\n90 down W\n120 up Up\n120 up W\n200 down Esc\n";

// Builds a fresh run for each call, because a DuelRun collects hashes and states while it plays.
// With the shield cut from 8 to 2, ten strikes end the second ship, two on the shield and eight on
// the hull.
DuelRun Duel() {
  DuelRun run;
  run.pictures = true;
  run.script = kDuel;
  run.setup = [] { Players[1].shieldLevel = 2; };
  return run;
}

TEST(MatchRun, TheSameScriptGivesTheSameFrames) {
  DuelRun first = Duel();
  RunProgram(first.Options(), first.Match());
  DuelRun second = Duel();
  RunProgram(second.Options(), second.Match());
  ASSERT_EQ(first.hashes.size(), 200U);
  EXPECT_EQ(first.hashes, second.hashes);
  std::vector<std::uint64_t> distinct = first.hashes;
  // std::unique drops only neighbouring equals, hence the sort; at least 191 different hashes must
  // remain of the 200.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GT(distinct.size(), 190U);  // the picture changes from frame to frame
  // The scripted duel does what it is meant to show.
  const auto& last = first.After(199);
  EXPECT_EQ(last[1].destroyed, 1);
  EXPECT_EQ(MatchResult, 0);
  bool caught = false;
  for (std::size_t k = 1; k < first.seen.size(); ++k) {
    const auto& now = first.After(k);
    // A missile that strikes the ship also ends, but destroys it in the same update, so a ship not
    // destroyed with its flares out counts as a catch.
    caught = caught || (first.After(k - 1)[0].missileActive == 1 && now[0].missileActive == 0 &&
                        now[1].flaresActive == 1 && now[1].destroyed == 0);
  }
  EXPECT_TRUE(caught);
}

// Every field of the records by name, in the record's order, after the
// members that were there before.
TEST(MatchRun, StateLinesCarryTheDuel) {
  TempDir dir;
  DuelRun run;
  run.script = "1 down RCtrl\n8 down Esc\n";
  run.stateFile = dir.File("state.jsonl");
  RunProgram(run.Options(), run.Match());
  const std::string all = dir.Read("state.jsonl");
  // The line of frame 8 shows the state after update 7.
  const std::size_t at = all.find("{\"frame\":8,");
  ASSERT_NE(at, std::string::npos);
  const std::string line = all.substr(at, all.find('\n', at) - at);
  const std::size_t weapons = line.find(",\"weapons\":");
  const std::size_t clock = line.find(",\"roundClock\":90,\"matchResult\":255,\"debris\":[[");
  ASSERT_NE(weapons, std::string::npos);
  ASSERT_NE(clock, std::string::npos);
  EXPECT_LT(weapons, clock);
  const std::size_t players = line.find(",\"players\":[{");
  ASSERT_NE(players, std::string::npos);
  const std::string debris = line.substr(clock, players - clock);
  // One bracket opens the list and one opens each particle, so 258 brackets make 257 particles.
  EXPECT_EQ(std::count(debris.begin(), debris.end(), '[') - 1, 257);
  EXPECT_NE(debris.find("[[0,0,0,0,0],[0,0,0,0,0],"), std::string::npos);

  const char* fields[] = {"flareDampTimer",
                          "flareReady",
                          "flaresActive",
                          "hasFlares",
                          "shieldLevel",
                          "name",
                          "missileSteerPhase",
                          "missileActive",
                          "missileAnimCount",
                          "missileImage",
                          "missileX",
                          "missileY",
                          "hasMissile",
                          "weaponName",
                          "secondaryName",
                          "missileArmed",
                          "statusX",
                          "destroyed",
                          "fireDelay",
                          "fireCounter",
                          "maxX",
                          "minX",
                          "keys",
                          "hull",
                          "x",
                          "y",
                          "shotVelocity",
                          "shotImage",
                          "shotsInFlight",
                          "shots",
                          "shipFrame",
                          "shipFrameCount",
                          "muzzleDX",
                          "muzzleDY",
                          "side",
                          "flares"};
  // Moving the search position on with each find is what enforces the order. It is not set back
  // for the second player: a member missing from the first record would be found in the second,
  // leaving the next round without a match.
  std::size_t from = players;
  for (int p = 0; p < 2; ++p) {
    for (const char* field : fields) {
      const std::size_t found = line.find(std::string("\"") + field + "\":", from);
      ASSERT_NE(found, std::string::npos) << field << " of player " << p;
      from = found;
    }
  }
  const std::string first = line.substr(players, line.find("},{", players) - players);
  const std::string second = line.substr(line.find("},{", players));
  EXPECT_NE(first.find("\"name\":\"HUNTER\""), std::string::npos);
  EXPECT_NE(first.find("\"keys\":[72,80,75,77,29,54,2,3,4,5,6]"), std::string::npos);
  // x 74 is two steps of 4 from the muzzle at 66: with a fire delay of 5 the shot leaves in update
  // 6 and already moves in that update.
  EXPECT_NE(first.find("\"shots\":[[0,74,96]]"), std::string::npos);
  EXPECT_NE(first.find("\"muzzleDX\":16"), std::string::npos);
  EXPECT_NE(second.find("\"secondaryName\":\"NOTHING\""), std::string::npos);
  // The unused slots still hold muzzle positions, yet the list is empty, because only active shots
  // are written.
  EXPECT_NE(second.find("\"shots\":[]"), std::string::npos);
  EXPECT_NE(second.find("\"shotVelocity\":-3"), std::string::npos);
  std::string flares = "\"flares\":[[0,0,0,0]";
  for (int j = 1; j < 50; ++j) flares += ",[0,0,0,0]";
  // The pattern holds exactly fifty flares, and its closing brackets tie them to the end of the
  // record and of the player list.
  EXPECT_NE(second.find(flares + "]}]"), std::string::npos);
}
}  // namespace
