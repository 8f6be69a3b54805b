/*
 * Plays scripted matches and checks steering, firing and keyboard ownership. A test fills a
 * DuelRun with a key script and, where needed, a setup that alters the shared Players, then
 * RunProgram plays it and After(k) gives both players as they stood after update k. A key scripted
 * at frame n takes effect in update n. Esc ends each script, later than the last update the test
 * reads.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "duel/match.h"
#include "input/kbd.h"
#include "tests/duel_support.h"

namespace {
// Keys pressed after the first frame is presented: held from the first update.
std::string HoldFromFirstUpdate(const std::vector<std::string>& keys, int escFrame) {
  std::string script;
  for (const std::string& key : keys) script += "1 down " + key + "\n";
  return script + std::to_string(escFrame) + " down Esc\n";
}

// One steering run: the keys held throughout, and the coordinate expected of one ship over a few
// updates in a row around the moment it reaches its limit.
struct SteerCase {
  std::vector<std::string> keys;
  std::size_t player;
  bool vertical;
  std::size_t firstUpdate;
  std::vector<std::uint16_t> positions;  // after firstUpdate, firstUpdate + 1, ...
};

TEST(Steering, KeepsEachShipInsideItsLimits) {
  // Ships start at (50, 92) and (150, 92) and move one pixel an update, so the first ship holding
  // left is at 50 - 45 = 5 after update 45 and at its limit 4 after update 46. With opposite keys
  // held, the second key acts only when the first is stopped by the limit, which makes the ship
  // swing between 4 and 5. The second ship's left limit is 145, reached after update 5.
  const SteerCase cases[] = {
      {{"Left", "Right"}, 0, false, 46, {4, 5, 4, 5}},  // left wins until the limit
      {{"Left"}, 0, false, 45, {5, 4, 4}},
      {{"Right"}, 0, false, 69, {119, 120, 120}},
      {{"Up"}, 0, true, 87, {5, 4, 4}},
      {{"Down"}, 0, true, 87, {179, 180, 180}},
      {{"Up", "Down"}, 0, true, 88, {4, 5, 4, 5}},
      {{"KP8", "KP2"}, 0, true, 88, {4, 5, 4, 5}},  // the keypad keys are the same keys
      {{"A", "D"}, 1, false, 4, {146, 145, 146, 145}},
      {{"D"}, 1, false, 149, {299, 300, 300}},
      {{"W", "S"}, 1, true, 88, {4, 5, 4}},
      {{"S"}, 1, true, 88, {180, 180}},
  };
  for (const SteerCase& c : cases) {
    DuelRun run;
    // Esc at 250 leaves room for the longest case, which reads up to update 151.
    run.script = HoldFromFirstUpdate(c.keys, 250);
    RunProgram(run.Options(), run.Match());
    const std::string what = c.keys[0] + (c.keys.size() > 1 ? "+" + c.keys[1] : "");
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      const Player& p = run.After(c.firstUpdate + i)[c.player];
      EXPECT_EQ(c.vertical ? p.y : p.x, c.positions[i])
          << what << " after update " << c.firstUpdate + i;
    }
    const Player& other = run.After(c.firstUpdate)[1 - c.player];
    // The other ship must still be at its start, which shows that the keys steer one side only.
    EXPECT_EQ(other.x, c.player == 0 ? 150 : 50) << what;
    EXPECT_EQ(other.y, 92) << what;
  }
}

TEST(Steering, MovesBothAxesInOneFrame) {
  DuelRun run;
  run.script = HoldFromFirstUpdate({"Up", "Right", "S", "A"}, 20);
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(10)[0].x, 60);
  EXPECT_EQ(run.After(10)[0].y, 82);
  // The second ship is read after update 3 because it would reach its left limit of 145 after
  // update 5.
  EXPECT_EQ(run.After(3)[1].x, 147);
  EXPECT_EQ(run.After(3)[1].y, 95);
}

// The updates in which a player's shotsInFlight rose.
std::vector<std::size_t> ShotUpdates(const DuelRun& run, std::size_t player) {
  std::vector<std::size_t> updates;
  for (std::size_t k = 1; k < run.seen.size(); ++k) {
    // Comparing counts finds a shot only if none ends in the same update, as a loss and a gain
    // would cancel out. The scripts that use this are short enough for the first shots to stay in
    // flight.
    if (run.After(k)[player].shotsInFlight > run.After(k - 1)[player].shotsInFlight) {
      updates.push_back(k);
    }
  }
  return updates;
}

TEST(Firing, LeavesEverySixthFrameWithDelayFiveFromTheFirstFrame) {
  DuelRun run;
  run.script = HoldFromFirstUpdate({"RCtrl"}, 25);
  RunProgram(run.Options(), run.Match());
  // Updates 1 to 5 raise the counter to 5, the delay; update 6 finds it there, fires and sets it
  // back to 0, so the period is the delay plus one.
  EXPECT_EQ(ShotUpdates(run, 0), (std::vector<std::size_t>{6, 12, 18, 24}));
  // The first shot starts at the muzzle and moves in the turn it is fired.
  const Player& p = run.After(6)[0];
  EXPECT_EQ(p.shots[0].active, 1);
  EXPECT_EQ(p.shots[0].x, 70);
  EXPECT_EQ(p.shots[0].y, 96);
  EXPECT_EQ(p.fireCounter, 0);
  EXPECT_EQ(run.After(5)[0].fireCounter, 5);
  EXPECT_EQ(run.After(12)[0].shots[1].x, 70);
  // The muzzle is at 66 and the velocity is 4, so a new shot shows at 70, and six updates later
  // the first one is at 70 + 6 * 4 = 94.
  EXPECT_EQ(run.After(12)[0].shots[0].x, 94);
}

TEST(Firing, KeepsTheCounterAcrossAReleaseOfTheKey) {
  DuelRun run;
  // The key is held for updates 1 to 3, which leaves the counter at 3. Updates 10 and 11 take it
  // to 5, and update 12 fires.
  run.script = "1 down RCtrl\n4 up RCtrl\n10 down RCtrl\n14 down Esc\n";
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.After(3)[0].fireCounter, 3);
  EXPECT_EQ(run.After(9)[0].fireCounter, 3);
  EXPECT_EQ(run.After(11)[0].fireCounter, 5);
  EXPECT_EQ(ShotUpdates(run, 0), (std::vector<std::size_t>{12}));
}

TEST(Firing, TheSuperLaserFiresInEveryFrameAndCreepsRight) {
  DuelRun run;
  run.script = HoldFromFirstUpdate({"LCtrl"}, 12);
  run.setup = [] {
    Players[0].fireDelay = 0;
    Players[0].shotImage = 0;
    Players[0].shotVelocity = 1;
  };
  RunProgram(run.Options(), run.Match());
  const Player& p = run.After(10)[0];
  EXPECT_EQ(p.shotsInFlight, 10);
  for (std::size_t j = 0; j < 10; ++j) {
    // Slot j is filled in update j + 1 and moves in that same update, so by update 10 it has moved
    // 10 - j times: slot 0 is at 76 and slot 9 at 67.
    EXPECT_EQ(p.shots[j].x, 66 + 10 - j) << "slot " << j;
    EXPECT_EQ(p.shots[j].active, 1);
  }
  EXPECT_EQ(p.shots[10].active, 0);
}

// 255 shots in flight: fire steps nothing, fires nothing, launches nothing.
TEST(Firing, StopsAtTwoHundredAndFiftyFiveShotsInFlight) {
  DuelRun run;
  // The missile key goes down four frames after the fire key, so update 4 shows the effect of fire
  // alone and update 9 that of both.
  run.script = "1 down RCtrl\n5 down RShift\n10 down Esc\n";
  run.setup = [] {
    Player& p = Players[0];
    // Shots that stand still cannot leave the screen, which keeps the count at 255 for the whole
    // run.
    p.shotVelocity = 0;
    // Starting from 2 lets the check tell an untouched counter from one that was stepped or reset.
    p.fireCounter = 2;
    // Slots 0 to 254 are taken; slot 255 stays free, so a shot fired by mistake would have
    // somewhere to show up.
    for (std::size_t k = 0; k < 255; ++k) p.shots[k].active = 1;
    p.shotsInFlight = 255;
  };
  RunProgram(run.Options(), run.Match());
  for (const std::size_t k : {4, 9}) {
    const Player& p = run.After(k)[0];
    EXPECT_EQ(p.shotsInFlight, 255);
    EXPECT_EQ(p.fireCounter, 2);
    EXPECT_EQ(p.shots[255].active, 0);
    EXPECT_EQ(p.missileActive, 0);
  }
  // The key still arms the missile at the full count; it is the launch that is held back.
  EXPECT_EQ(run.After(9)[0].missileArmed, 1);
  EXPECT_EQ(run.After(9)[0].shots[254].x, 66);  // velocity 0: still where they were
}

// The fixed secondary keys belong to one side each: X does nothing for the
// first player, Right Shift nothing for the second, whose primary fires.
TEST(Firing, SecondaryKeysActOnlyForTheSideThatCarriesTheWeapon) {
  DuelRun first;
  first.script = HoldFromFirstUpdate({"X", "RCtrl"}, 8);
  RunProgram(first.Options(), first.Match());
  EXPECT_EQ(first.After(7)[0].flareReady, 0);
  EXPECT_EQ(first.After(7)[0].flaresActive, 0);
  EXPECT_EQ(ShotUpdates(first, 0), (std::vector<std::size_t>{6}));
  EXPECT_EQ(first.After(7)[1].flareReady, 1);  // X readies the other side's flares
  EXPECT_EQ(first.After(7)[1].flaresActive, 0);

  DuelRun second;
  second.script = HoldFromFirstUpdate({"RShift", "LAlt"}, 8);
  RunProgram(second.Options(), second.Match());
  EXPECT_EQ(second.After(7)[1].missileArmed, 0);
  EXPECT_EQ(second.After(7)[1].missileActive, 0);
  EXPECT_EQ(ShotUpdates(second, 1), (std::vector<std::size_t>{6}));
  EXPECT_EQ(second.After(6)[1].shots[0].x, 139);  // from the muzzle at 142, velocity -3
  EXPECT_EQ(second.After(7)[0].missileArmed, 1);
}

TEST(Firing, ADestroyedShipNeitherMovesNorFires) {
  DuelRun run;
  run.script = HoldFromFirstUpdate({"W", "A", "LAlt", "X"}, 20);
  // Update 19 is far past the sixth, where the held key would have fired, and a counter still at 0
  // shows that firing was not even being timed.
  run.setup = [] { MATCH_DestroyShip(Players[1]); };
  RunProgram(run.Options(), run.Match());
  const Player& p = run.After(19)[1];
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 92);
  EXPECT_EQ(p.shotsInFlight, 0);
  EXPECT_EQ(p.flaresActive, 0);
  EXPECT_EQ(p.flareReady, 0);
  EXPECT_EQ(p.fireCounter, 0);
}

TEST(MatchRun, OwnsTheKeyboardForTheLengthOfTheMatch) {
  DuelRun run;
  std::vector<bool> installed;
  run.script = "3 down Esc\n";
  run.onFrame = [&installed](std::uint32_t) { installed.push_back(KBD_Installed()); };
  run.setup = [] { EXPECT_FALSE(KBD_Installed()); };
  const ProgramRun played = RunProgram(run.Options(), run.Match());
  // One entry is recorded per frame, and the frame in which Esc arrives still counts, so three are
  // expected.
  EXPECT_EQ(installed, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(KBD_Installed());
  EXPECT_EQ(played.status, 0);
}
}  // namespace
