// Where a replay's playback goes: its keys, its pace, and the ends.

#include "platform/host/playback.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// A replay of 5000 frames with matches from frames 1000 and 3000.
HOST_Playback TwoMatches() {
  EMU_ReplayHeader header;
  header.end = 5000;
  header.matches = {{3000, "B", "C", "time"}, {1000, "A", "B", "first"}, {6000, "C", "D", "left"}};
  return HOST_PlaybackOf(header);
}

HOST_Playback At(std::uint32_t shown, bool paused = false) {
  HOST_Playback p = TwoMatches();
  p.shown = p.target = shown;
  p.paused = paused;
  return p;
}

// In order, and none beyond the replay's end.
TEST(Playback, MatchesStartAtTheirLinesFrames) {
  EXPECT_EQ(TwoMatches().matches, (std::vector<std::uint32_t>{1000, 3000}));
}

// Each key from a frame shown, paused or not: the frame wanted, whether it
// is a jump, and whether the playback is paused afterwards.
TEST(Playback, KeysMoveTheWantedFrame) {
  struct Case {
    std::uint32_t shown;
    std::uint32_t target;
    std::optional<std::uint32_t> jump;
    HOST_PlaybackAction action;
    bool paused;
    bool pausedAfter;
  };
  using A = HOST_PlaybackAction;
  const Case cases[] = {
      {10, 1000, 1000, A::NextMatch, false, false},
      {1000, 3000, 3000, A::NextMatch, false, false},
      {3500, 3500, std::nullopt, A::NextMatch, false, false},  // no match after
      {3500, 3000, 3000, A::PreviousMatch, false, false},      // this match's start
      {3050, 1000, 1000, A::PreviousMatch, false, false},      // within a second: the one before
      {1050, 1, 1, A::PreviousMatch, true, true},              // before the first match: frame 1
      {200, 201, std::nullopt, A::Step, true, true},           // the next frame is no jump
      {200, 201, std::nullopt, A::Step, false, true},          // a step while playing pauses
      {200, 199, 199, A::StepBack, true, true},
      {1, 1, std::nullopt, A::StepBack, true, true},    // nothing before frame 1
      {5000, 5000, std::nullopt, A::Step, true, true},  // nor after the end
      {4000, 1, 1, A::Start, false, false},
      {4000, 5000, 5000, A::End, true, true},
      {4000, 4000, std::nullopt, A::Pause, false, true},
      {5000, 1, 1, A::Pause, true, false},  // play on from the end: from the start
  };
  for (const Case& c : cases) {
    HOST_Playback p = At(c.shown, c.paused);
    const std::optional<std::uint32_t> jump = HOST_PlaybackAct(&p, c.action);
    EXPECT_EQ(p.target, c.target) << static_cast<int>(c.action) << " from " << c.shown;
    EXPECT_EQ(jump, c.jump) << static_cast<int>(c.action) << " from " << c.shown;
    EXPECT_EQ(p.paused, c.pausedAfter) << static_cast<int>(c.action) << " from " << c.shown;
  }
}

// A seek is clamped to the replay, keeps the pause, and is a jump unless it
// is the frame shown or the next.
TEST(Playback, SeeksJumpWithinTheReplay) {
  struct Case {
    std::uint32_t shown;
    std::uint32_t to;
    std::uint32_t target;
    std::optional<std::uint32_t> jump;
  };
  const Case cases[] = {
      {2500, 4000, 4000, 4000},
      {2500, 20, 20, 20},
      {2500, 0, 1, 1},
      {2500, 9999, 5000, 5000},
      {2500, 2501, 2501, std::nullopt},
  };
  for (const bool paused : {false, true}) {
    for (const Case& c : cases) {
      HOST_Playback p = At(c.shown, paused);
      EXPECT_EQ(HOST_PlaybackSeek(&p, c.to), c.jump) << c.to;
      EXPECT_EQ(p.target, c.target) << c.to;
      EXPECT_EQ(p.paused, paused) << c.to;
    }
  }
  HOST_Playback stopped = At(300);
  stopped.stopped = "THE REPLAY DIFFERS AT FRAME 300";
  EXPECT_EQ(HOST_PlaybackSeek(&stopped, 10), std::nullopt);
  EXPECT_EQ(stopped.target, 300U);
}

TEST(Playback, SpeedsAdvanceByTheirFramesAndStopAtTheEnd) {
  HOST_Playback p = At(100);
  HOST_PlaybackAdvance(&p, 3);
  EXPECT_EQ(p.target, 103U);
  HOST_PlaybackAct(&p, HOST_PlaybackAction::Faster);
  HOST_PlaybackAct(&p, HOST_PlaybackAction::Faster);  // x4
  EXPECT_EQ(HOST_PlaybackState(p), "PLAYING X4");
  HOST_PlaybackAdvance(&p, 2);
  EXPECT_EQ(p.target, 111U);
  HOST_PlaybackAct(&p, HOST_PlaybackAction::Faster);
  HOST_PlaybackAct(&p, HOST_PlaybackAction::Faster);
  HOST_PlaybackAct(&p, HOST_PlaybackAction::Faster);  // beyond the fastest: stays there
  EXPECT_TRUE(HOST_PlaybackFlatOut(p));
  HOST_PlaybackAdvance(&p, 1);
  EXPECT_EQ(p.target, 5000U);
  HOST_PlaybackShown(&p, 5000);
  EXPECT_TRUE(p.paused);
  EXPECT_EQ(HOST_PlaybackState(p), "END");
  HOST_PlaybackAdvance(&p, 10);
  EXPECT_EQ(p.target, 5000U);

  // Slowing down from flat out stops where it is shown, not at the end.
  HOST_Playback fast = At(700);
  fast.speed = kPlaybackSpeeds.size() - 1;
  HOST_PlaybackAdvance(&fast, 1);
  HOST_PlaybackShown(&fast, 900);
  HOST_PlaybackAct(&fast, HOST_PlaybackAction::Slower);
  EXPECT_EQ(fast.target, 900U);
}

// A replay plays at its recorded pace; one recorded as fast as it went, at
// the display's refresh.
TEST(Playback, ThePeriodIsTheRecordedPaces) {
  const double refresh = 14368000.0 / 1007000000.0;
  EXPECT_DOUBLE_EQ(HOST_PlaybackPeriodSeconds("display"), refresh);
  EXPECT_DOUBLE_EQ(HOST_PlaybackPeriodSeconds("unlimited"), refresh);
  EXPECT_DOUBLE_EQ(HOST_PlaybackPeriodSeconds("35"), 1.0 / 35);
}

TEST(Playback, AStoppedPlaybackStaysAndSaysWhy) {
  HOST_Playback p = At(300);
  p.stopped = "THE REPLAY DIFFERS AT FRAME 300";
  EXPECT_EQ(HOST_PlaybackAct(&p, HOST_PlaybackAction::NextMatch), std::nullopt);
  HOST_PlaybackAdvance(&p, 5);
  EXPECT_EQ(p.target, 300U);
  EXPECT_EQ(HOST_PlaybackState(p), "STOPPED");
}

// The mark is drawn only while it is due, and only over the picture given.
TEST(Playback, MarkDrawsOnlyWhenDue) {
  std::vector<std::uint32_t> picture(320 * 200, 0xFF808080);
  HOST_Playback p = At(2500);
  p.markLeft = 0;
  HOST_DrawPlaybackMark(p, picture.data(), 320, 320, 200);
  EXPECT_EQ(picture, std::vector<std::uint32_t>(320 * 200, 0xFF808080));
  p.paused = true;
  HOST_DrawPlaybackMark(p, picture.data(), 320, 320, 200);
  EXPECT_EQ(picture[0], 0xFF808080U);                      // above the strip untouched
  EXPECT_EQ(picture[199 * 320 + 319], 0xFF101018U);        // the strip, opaque
  EXPECT_EQ(picture[(200 - 4) * 320 + 100], 0xFFE0E0E0U);  // half the bar lit
  EXPECT_EQ(picture[(200 - 4) * 320 + 200], 0xFF404048U);
  EXPECT_EQ(HOST_PlaybackTime(2500), "0:35");
}

}  // namespace
