// The whole program with every amount of free memory at which one more
// block starts to fit, and one byte less: each run ends in the stop of the
// block that does not fit (picture frame, frame buffer or stars), with its
// message and log lines, or plays to EXIT and gives back every byte.
#include <gtest/gtest.h>
#include <limits>

#include "gfx/stars.h"
#include "platform/pc.h"
#include "tests/program_model.h"
#include "tests/support.h"

namespace {
// Title (item 4), the star count raised to 10000, the title again, a quick
// match, the title a third time, EXIT.
constexpr const char* kSweepScript =
    "5 tap Up\n5 tap Up\n5 tap Enter\n"
    "10 tap Space\n10 type \\b\\b\\b10000\\n\n10 tap Enter\n"
    "60 tap Down\n60 tap Down\n60 tap Enter\n"
    "70 tap Enter\n75 tap Enter\n"
    "100 down Esc\n101 up Esc\n"
    "110 tap Up\n110 tap Enter\n";
constexpr std::uint32_t kSweepFrames = 2000;  // a guard: the script ends far sooner

ProgramModel SweepModel(const std::string& dataDir) {
  ProgramModel model(dataDir);
  model.StartUp();
  model.TitleVisit(true);
  model.LeaveStarCount(10000);
  model.TitleVisit();
  model.TitleVisit();
  model.ShutDown();
  return model;
}

struct SweepRun {
  ProgramRun run;
  std::vector<std::string> log;
  std::uint32_t freeAtFirstFrame = 0;
  std::uint32_t frames = 0;
  std::uint16_t starsAtEnd = 0;
};

SweepRun Sweep(const TempDir& data, std::uint32_t memory) {
  HL_Options options;
  options.events = ScriptEvents(kSweepScript);
  options.dataDir = data.path;
  options.memory = memory;
  options.frames = kSweepFrames;
  SweepRun sweep;
  options.onFrame = [&sweep](std::uint32_t frame) {
    if (frame == 1) sweep.freeAtFirstFrame = PC_MemFree();
    sweep.frames = frame;
    sweep.starsAtEnd = StarsInUse;
  };
  sweep.run = RunProgram(options);
  sweep.log = data.Log();
  return sweep;
}

TEST(MemorySweep, TheScriptPlaysThroughEveryAllocation) {
  const TempDir data(TempDir::Contents::Data);
  const SweepRun sweep = Sweep(data, HL_DefaultMemory());
  ASSERT_EQ(sweep.run.status, 0) << sweep.run.console;
  EXPECT_TRUE(sweep.run.returned);
  EXPECT_EQ(sweep.starsAtEnd, 10000);
  EXPECT_LT(sweep.frames, kSweepFrames);
  EXPECT_EQ(sweep.log, SweepModel(data.path).Run(HL_DefaultMemory()).log);
}

TEST(MemorySweep, EveryBoundaryEndsInTheRightStopOrPlays) {
  const TempDir data(TempDir::Contents::Data);
  const ProgramModel model = SweepModel(data.path);
  const std::vector<std::uint32_t> boundaries = model.Boundaries();
  // Every frame of every picture, the frame buffer and both starfields.
  ASSERT_GT(boundaries.size(), 100U);
  std::vector<std::uint32_t> amounts = {0};
  for (const std::uint32_t b : boundaries) {
    amounts.push_back(b - 1);
    amounts.push_back(b);
  }
  amounts.push_back(2 * boundaries.back());
  amounts.push_back(HL_DefaultMemory());
  amounts.push_back(std::numeric_limits<std::uint32_t>::max());
  int stops = 0;
  int plays = 0;
  for (const std::uint32_t memory : amounts) {
    SCOPED_TRACE(testing::Message() << "memory " << memory);
    const ModelOutcome expected = model.Run(memory);
    const SweepRun sweep = Sweep(data, memory);
    EXPECT_EQ(sweep.run.status, expected.status);
    EXPECT_EQ(sweep.run.console, expected.console);
    EXPECT_EQ(sweep.log, expected.log);
    if (expected.status != 0) {
      ++stops;
      EXPECT_FALSE(sweep.run.returned);
      continue;
    }
    ++plays;
    ASSERT_TRUE(sweep.run.returned);
    EXPECT_EQ(sweep.run.memoryAfter, memory) << "memory leaked";
    ASSERT_EQ(expected.marks.size(), 1U);
    EXPECT_EQ(sweep.freeAtFirstFrame, expected.marks[0]);
    EXPECT_EQ(sweep.starsAtEnd, 10000);
  }
  // One byte below the last boundary stops; from it on the game plays.
  EXPECT_EQ(stops, static_cast<int>(2 * boundaries.size()));
  EXPECT_EQ(plays, 4);
}
}  // namespace
