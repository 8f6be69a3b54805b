// Thousands of key events in one frame, through the runner: in the menus
// the BIOS queue keeps the first 15 strokes and drops the rest, so each
// screen acts on exactly 15 keys; in a match the handler keeps KeyState
// as the last events left it, nothing reaches the queue, and play goes on.
#include <gtest/gtest.h>

#include "tests/program_run.h"
#include "tests/support.h"

namespace {
// The runner on a copy of the data files, with the state lines of the given
// frames and a frame limit as a guard.
RunnerRun Storm(const std::string& script, const std::string& stateFrames) {
  const TempDir data(TempDir::Contents::Data);
  RunnerCommand command = Recorded(data.path, script, 5000);
  command.stateFrames = stateFrames;
  return RunRunner(command);
}

std::string Repeat(const std::string& lines, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += lines;
  return s;
}

TEST(KeyStorm, TitleMenuActsOnFifteenOfFiveThousandDowns) {
  // 15 Downs from item 0 lead to item 3, the timer toggle (all 5000: item 2).
  const RunnerRun run = Storm(Repeat("5 tap Down\n", 5000) +
                                  "40 tap Enter\n"
                                  "50 tap Down\n50 tap Down\n50 tap Enter\n",
                              "45");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.State(45)["menuChoice"].number, 3);
  EXPECT_EQ(run.State(45)["timer"].number, 0);
  EXPECT_EQ(run.State(45)["retrace"].number, 0);
  EXPECT_EQ(run.frames, 53U);  // EXIT read where the script chose it
}

TEST(KeyStorm, NameBoxTakesFifteenStrokes) {
  // Six Backspaces clear "HUNTER"; of the letters only the next nine come.
  const RunnerRun run =
      Storm("5 tap Enter\n" + Repeat("10 tap Backspace\n", 6) +
                Repeat("10 type abcdefghijklmnopqrstuvwxyz\n", 120) +
                "40 tap Enter\n45 tap Enter\n60 down Esc\n61 up Esc\n70 tap Up\n70 tap Enter\n",
            "50");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.State(50)["kbdInstalled"].number, 1);
  EXPECT_EQ(run.State(50)["players"][0]["name"].text, "ABCDEFGHI");
  EXPECT_EQ(run.State(50)["players"][1]["name"].text, "MINER");
  EXPECT_EQ(run.frames, 72U);
}

TEST(KeyStorm, StarCountStepsFifteenTimes) {
  const RunnerRun run = Storm("5 tap Up\n5 tap Up\n5 tap Enter\n" + Repeat("10 tap Up\n", 4000) +
                                  "40 tap Enter\n50 tap Down\n50 tap Enter\n",
                              "45");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.State(45)["starCount"].number, 115);
  EXPECT_EQ(run.State(45)["starsInUse"].number, 115);
  EXPECT_EQ(run.frames, 52U);
}

// 10000 events of the first player's keys, then Up and Ctrl held: the ship
// climbs and fires; after Esc the title menu reads only the script's keys.
TEST(KeyStorm, MatchKeepsTheLastStateOfEveryKeyAndPlaysOn) {
  const RunnerRun run =
      Storm("5 tap Enter\n10 tap Enter\n15 tap Enter\n" +
                Repeat("30 down Up\n30 up Up\n30 down LCtrl\n30 up LCtrl\n", 2400) +
                Repeat("30 tap Q\n30 tap Enter\n", 100) +
                "30 down Up\n30 down LCtrl\n"
                "50 up Up\n50 up LCtrl\n60 down Esc\n61 up Esc\n70 tap Up\n70 tap Enter\n",
            "30,31,45,55");
  ASSERT_EQ(run.status, 0) << run.console;
  const Json& during = run.State(45);
  EXPECT_EQ(during["kbdInstalled"].number, 1);
  ASSERT_EQ(during["keysHeld"].items.size(), 2U);
  EXPECT_EQ(during["keysHeld"][0].number, 0x1D);
  EXPECT_EQ(during["keysHeld"][1].number, 0x48);
  EXPECT_LT(during["players"][0]["y"].number, run.State(31)["players"][0]["y"].number);
  EXPECT_GT(during["players"][0]["shotsInFlight"].number, 0);
  EXPECT_EQ(run.State(55)["keysHeld"].items.size(), 0U);
  EXPECT_EQ(run.frames, 72U);  // no stroke of the storm reached the title menu
}
}  // namespace
