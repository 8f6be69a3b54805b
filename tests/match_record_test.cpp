// The replays' match lines, from in-process runner matches: a kill by each
// side, a timeout, Esc, and a match the run's end cuts short; and the
// recorder's clock events for a host whose step is its own.
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "platform/emu/recorder.h"
#include "platform/headless/run.h"
#include "shell/settings.h"
#include "tests/support.h"

namespace {
struct MatchCase {
  const char* name;
  const char* script;
  const char* computers;  // "" for none
  const char* levels;
  std::uint32_t frameUs;
  std::uint32_t frames;
  const char* first;
  const char* second;
  const char* result;
};

// The quick match's names as offered, then keys or the computers.
constexpr const char* kHumans = "5 tap Enter\n20 tap Enter\n40 tap Enter\n";
const MatchCase kMatchCases[] = {
    {"first shoots the second down", "5 tap Enter\n", "both", "3,1", 14268, 8000, "COMPUTER",
     "COMPUTER", "first"},
    {"second shoots the first down", "5 tap Enter\n", "both", "1,3", 14268, 8000, "COMPUTER",
     "COMPUTER", "second"},
    // 90 s of round clock at 20 ms a frame, then Esc.
    {"the round clock runs out", "5000 down Esc\n5010 up Esc\n", "", "", 20000, 5100, "HUNTER",
     "MINER", "time"},
    {"Esc before either", "200 down Esc\n210 up Esc\n", "", "", 1000, 400, "HUNTER", "MINER",
     "left"},
    {"the run ends in the match", "", "", "", 1000, 400, "HUNTER", "MINER", "unfinished"},
};

TEST(MatchLines, EachWayAMatchEndsIsRecordedWithTheNamesAndItsFirstFrame) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    HL_Options options;
    options.dataDir = STARDUEL_DATA_DIR;
    const bool humans = c.computers[0] == '\0';
    options.events = ScriptEvents(std::string(humans ? kHumans : "") + c.script);
    options.frameMicroseconds = c.frameUs;
    options.frames = c.frames;
    options.recordFile = dir.File("run.replay");
    if (!humans) {
      PILOT_ParseComputer(c.computers, &options.pilots);
      PILOT_ParseLevel(c.levels, &options.pilots);
      PILOT_ParseSeed("1", &options.pilots);
    }
    std::optional<std::uint32_t> firstMatchFrame;
    options.onFrame = [&firstMatchFrame](std::uint32_t frame) {
      if (ScreenShown == Screen::Match && !firstMatchFrame) firstMatchFrame = frame;
    };
    RunProgram(options);
    std::string error;
    const auto replay = EMU_ReadReplay(dir.Read("run.replay"), &error);
    ASSERT_TRUE(replay) << error;
    ASSERT_EQ(replay->header.matches.size(), 1U);
    const EMU_ReplayMatch& match = replay->header.matches[0];
    ASSERT_TRUE(firstMatchFrame.has_value());
    EXPECT_EQ(match.frame, *firstMatchFrame);
    EXPECT_EQ(match.first, c.first);
    EXPECT_EQ(match.second, c.second);
    EXPECT_EQ(match.result, c.result);
  }
}

// A host's own step: a clock event of the frame before the step's frame, only
// where the step changes; the step at the start is the header's.
TEST(Recorder, AHostsStepsAreClockEventsOfTheFrameBefore) {
  ScreenShown = Screen::Title;  // no match, whatever a run before left
  std::string text;
  EMU_ReplayWriter writer;
  writer.text = &text;
  EMU_RecordBegin(writer, "unlimited", 0);
  EMU_RecordStep(1, 5035);
  EMU_RecordFrame(1, "{}", nullptr);
  EMU_RecordStep(2, 5035);
  EMU_RecordFrame(2, "{}", nullptr);
  EMU_RecordStep(3, 2014);
  EMU_RecordFrame(3, "{}", nullptr);
  EMU_RecordEnd(3);
  std::string error;
  const auto replay = EMU_ReadReplay(text, &error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->header.clock, 14368000U);  // one refresh until the first frame's own
  ASSERT_EQ(replay->events.size(), 3U);
  const std::uint64_t units[] = {14368000, 5035, 2014};
  const std::uint32_t frames[] = {0, 0, 2};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(replay->events[i].kind, EMU_ScriptEvent::Kind::Clock);
    EXPECT_EQ(replay->events[i].frame, frames[i]);
    EXPECT_EQ(replay->events[i].units, units[i]);
  }
  EXPECT_TRUE(replay->header.matches.empty());
}
}  // namespace
