// The computer pilots in the duel: their reaction pause, which threats each
// level answers, the missile and the flares; and the pilots' bench itself.
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "duel/player.h"
#include "pilot/levels.h"
#include "platform/emu/machine.h"
#include "platform/headless/run.h"
#include "shell/settings.h"
#include "support.h"

namespace {
const std::string kBench = STARDUEL_PILOT_BENCH;

struct ReactionRow {
  int threats = -1;
  int answered = -1;
  int min = -1;
};

// A row of the bench's reaction table: "<level> <threat>", the threats
// shown, how many were answered, and the fewest frames to an answer.
ReactionRow Reactions(const std::string& output, const std::string& row) {
  ReactionRow found;
  std::istringstream lines(output.substr(output.find("Reaction:")));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(row + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(row.size()));
    std::string min;
    fields >> found.threats >> found.answered >> min;
    if (min != "-") found.min = std::stoi(min);
  }
  return found;
}

// Against the prober, with and without its threat: no answer comes sooner
// than the level's pause; every level answers the prober's step towards its
// row; level 1 answers neither shots nor the missile (it dodges nothing and
// flares late), level 2 dodges shots, level 3 the missile.
TEST(PilotFly, ReactionsAgainstTheProber) {
  std::string output;
  ASSERT_EQ(RunCommand(kBench + " --seeds 0 --reference-seeds 0 --probes 12 --jobs 4", &output), 0)
      << output;
  for (std::size_t level = 0; level < kPilotLevelTable.size(); ++level) {
    const std::string name = std::to_string(level + 1);
    SCOPED_TRACE("level " + name);
    const ReactionRow all = Reactions(output, name + " all");
    ASSERT_GT(all.answered, 0);
    EXPECT_GE(all.min, static_cast<int>(kPilotLevelTable[level].reactionFrames));
    EXPECT_GE(all.min, static_cast<int>(kMinReactionFrames));
    const ReactionRow step = Reactions(output, name + " step");
    EXPECT_EQ(step.answered, step.threats);
  }
  EXPECT_EQ(Reactions(output, "1 shot").answered, 0);
  EXPECT_EQ(Reactions(output, "1 missile").answered, 0);
  EXPECT_GT(Reactions(output, "2 shot").answered, 0);
  EXPECT_GT(Reactions(output, "3 missile").answered, 0);
}

// A quick match of two pilots, until the watched event or the frame limit.
bool Happens(std::uint8_t first, std::uint8_t second, bool (*event)()) {
  HL_Options options;
  options.dataDir = STARDUEL_DATA_DIR;
  options.events = ScriptEvents("5 tap Enter\n");
  options.frames = 8000;
  options.frameMicroseconds = 14268;
  options.pilots.flies = {true, true};
  options.pilots.level = {first, second};
  options.onFrame = [event](std::uint32_t) {
    if (ScreenShown == Screen::Match && event()) EMU_Stop(90);
  };
  return HL_Run(options) == 90;
}

bool MissileFlies() { return Players[0].missileActive != 0; }
bool FlaresAgainstMissile() {
  return Players[1].flaresActive != 0 && Players[0].missileActive != 0;
}

// The first pilot launches its missile; the second releases its flares
// against one, at the levels that use them.
TEST(PilotFly, MissileAndFlares) {
  EXPECT_TRUE(Happens(3, 1, MissileFlies));
  EXPECT_TRUE(Happens(1, 3, MissileFlies));
  EXPECT_TRUE(Happens(2, 3, FlaresAgainstMissile));
  EXPECT_TRUE(Happens(1, 2, FlaresAgainstMissile));
}

// The bench's smoke run: every pair of levels both ways, no errors, the
// tables printed.
TEST(PilotFly, BenchSmoke) {
  std::string output;
  ASSERT_EQ(RunCommand(kBench + " --seeds 1 --reference-seeds 0 --probes 1 --jobs 2", &output), 0)
      << output;
  for (const char* row : {"level 2 both v level 1", "level 3 both v level 2",
                          "level 3 both v level 1", "Reaction:", "0 errors"}) {
    EXPECT_NE(output.find(row), std::string::npos) << row << "\n" << output;
  }
}

TEST(PilotFly, BenchRefusesABadCommandLine) {
  std::string output;
  EXPECT_EQ(RunCommand(kBench + " --jobs 0 2>&1", &output), 2) << output;
}
}  // namespace
