#include <gtest/gtest.h>
#include <string>

#include "base/options.h"
#include "duel/match.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "tests/duel_support.h"

namespace {
std::uint8_t Pixel(const DuelRun& run, std::uint32_t frame, int x, int y) {
  return run.frames.at(frame)[PixelAt(x, y)];
}

// The clock steps in the first frame whose tick count is 18 or more above
// the count of the last step, however long the frames are.
TEST(RoundClock, StepsAtTheFirstFrameEighteenTicksAfterTheLastStep) {
  struct Case {
    std::uint32_t frameUs;
    std::uint32_t frames;
    int steps;
  };
  const Case cases[] = {{1000, 3000, 3}, {70000, 300, 20}, {3000000, 60, 59}};
  for (const Case& c : cases) {
    DuelRun run;
    run.frameMicroseconds = c.frameUs;
    run.script = std::to_string(c.frames) + " down Esc\n";
    RunProgram(run.Options(), run.Match());
    std::uint32_t last = 0;  // no frame has passed when the match starts
    std::uint16_t expected = 90;
    int steps = 0;
    for (std::size_t m = 1; m < run.seen.size(); ++m) {
      // ticks[m - 1] is what frame m's step reads; clocks[m] what it left.
      if (run.ticks[m - 1] - last >= 18) {
        last = run.ticks[m - 1];
        --expected;
        ++steps;
      }
      ASSERT_EQ(run.clocks[m], expected) << c.frameUs << " us, frame " << m;
    }
    EXPECT_EQ(steps, c.steps) << c.frameUs << " us";
    EXPECT_EQ(run.clocks[0], 90);
  }
}

TEST(RoundClock, FirstStepsAfterEighteenTicksAtOneMillisecondAFrame) {
  DuelRun run;
  run.script = "991 down Esc\n";
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(run.ticks[988], 18U);  // at frame 989
  EXPECT_EQ(run.clocks[988], 90);
  EXPECT_EQ(run.clocks[989], 89);
}

// At 100 ms a frame the clock steps every 10 frames: 0 after frame 900, the
// decision in frame 910; the timeout never names a shooter.
TEST(RoundClock, TimeoutDestroysTheWeakerHullOneStepLater) {
  struct Case {
    std::uint8_t hull0, hull1, shield0, shield1;
    int loser;  // -1: none
    const char* centre;
  };
  const Case cases[] = {
      {8, 8, 8, 0, -1, "         "}, {3, 5, 8, 8, 0, "MINER WIN"}, {5, 3, 0, 8, 1, "HUNTER WI"}};
  for (const Case& c : cases) {
    DuelRun run;
    run.frameMicroseconds = 100000;
    run.pictures = true;
    run.keep = {1, 800, 801, 900, 901, 911, 950};
    run.script = "950 down Esc\n";
    run.setup = [&c] {
      Players[0].hull = c.hull0;
      Players[1].hull = c.hull1;
      Players[0].shieldLevel = c.shield0;
      Players[1].shieldLevel = c.shield1;
    };
    RunProgram(run.Options(), run.Match());
    const std::string label = std::to_string(c.hull0) + "/" + std::to_string(c.hull1);
    EXPECT_EQ(run.clocks[899], 1) << label;
    EXPECT_EQ(run.clocks[900], 0) << label;
    EXPECT_EQ(run.After(909)[0].destroyed + run.After(909)[1].destroyed, 0) << label;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(run.After(910)[static_cast<std::size_t>(i)].destroyed, i == c.loser ? 1 : 0)
          << label;
    }
    if (c.loser >= 0) {
      EXPECT_EQ(run.After(910)[static_cast<std::size_t>(c.loser)].hull, 0);
    }
    EXPECT_EQ(MatchResult, 255) << label;
    // 90 in digit set 0, 11 still in set 0, 10 in set 1, then TIMEOUT.
    EXPECT_EQ(Pixel(run, 1, 152, 0), kDigitColour + 9);
    EXPECT_EQ(Pixel(run, 1, 158, 0), kDigitColour + 0);
    EXPECT_EQ(Pixel(run, 800, 152, 0), kDigitColour + 1);
    EXPECT_EQ(Pixel(run, 800, 158, 0), kDigitColour + 1);
    EXPECT_EQ(Pixel(run, 801, 152, 0), kDigitColour + 11);
    EXPECT_EQ(Pixel(run, 801, 158, 0), kDigitColour + 10);
    EXPECT_EQ(Pixel(run, 900, 152, 0), kDigitColour + 11);
    EXPECT_EQ(Pixel(run, 900, 158, 0), 0);
    EXPECT_EQ(ReadLetters(run.frames.at(900).data(), 139, 0, 7), "   ?   ");
    EXPECT_EQ(ReadLetters(run.frames.at(901).data(), 139, 0, 7), "TIMEOUT");
    EXPECT_EQ(ReadLetters(run.frames.at(950).data(), 139, 0, 7), "TIMEOUT");
    // The winner text's last letters lie under the other ship or the debris.
    EXPECT_EQ(ReadLetters(run.frames.at(911).data(), 100, 92, 9), c.centre) << label;
  }
}

TEST(RoundClock, TimerOffShowsNoClockAndDecidesNothing) {
  DuelRun run;
  run.frameMicroseconds = 100000;
  run.pictures = true;
  run.keep = {1, 995};
  run.script = "995 down Esc\n";
  run.setup = [] {
    TimerOption = 0;
    Players[0].hull = 3;
  };
  RunProgram(run.Options(), run.Match());
  for (const std::uint16_t clock : run.clocks) ASSERT_EQ(clock, 90);
  EXPECT_EQ(run.After(994)[0].destroyed, 0);
  for (const std::uint32_t frame : {1U, 995U}) {
    for (int y = 0; y < 6; ++y) {
      for (int x = 139; x < 196; ++x) ASSERT_EQ(Pixel(run, frame, x, y), 0) << x << ", " << y;
    }
  }
}

// The frame in which Esc is seen is drawn, updated and clocked in full.
TEST(MatchRun, EscInTheFirstFrameEndsTheMatchAfterThatFrame) {
  DuelRun run;
  run.frameMicroseconds = 1000000;  // 18 ticks in the first frame
  run.script = "1 down Esc\n1 down Left\n";
  EXPECT_EQ(RunProgram(run.Options(), run.Match()).status, 0);
  EXPECT_EQ(HL_FramesPresented(), 1U);
  EXPECT_EQ(Players[0].x, 49);
  EXPECT_EQ(RoundClock, 89);
  EXPECT_FALSE(KBD_Installed());
}

// A request of the host to end leaves the match and gives the keyboard back.
TEST(MatchRun, AHostQuitPassesThroughWithTheKeyboardGivenBack) {
  DuelRun run;
  run.script = "5 quit\n";
  bool quit = false;
  run.setup = [&quit] {
    try {
      MATCH_Run();
    } catch (const PC_HostQuit&) {
      quit = true;
    }
    EXPECT_FALSE(KBD_Installed());
    PC_Exit(0);  // the harness's own MATCH_Run is not wanted
  };
  RunProgram(run.Options(), run.Match());
  EXPECT_TRUE(quit);
  EXPECT_EQ(HL_FramesPresented(), 5U);
}
}  // namespace
