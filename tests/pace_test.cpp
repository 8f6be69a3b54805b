// The host's pace of the emulated display: at most one frame per refresh,
// phase-locked to the retrace, or a free-running rate.

#include "platform/host/pace.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The VGA display on its dot clock: 800 by 449 dots, the retrace in the last
// two lines.
constexpr std::uint64_t kRefresh = 800 * 449;
constexpr std::uint64_t kRetrace = 800 * 2;
constexpr std::uint64_t kRetraceStart = kRefresh - kRetrace;

HOST_Pace DisplayPace() { return HOST_Pace{}; }

HOST_Pace RatePace(std::uint32_t rate) {
  HOST_Pace pace;
  pace.mode = HOST_PaceMode::Rate;
  pace.rate = rate;
  return pace;
}

// A loop that waits for every retrace is never held back, even when its
// thread wakes late by up to nearly half a refresh.
TEST(Pace, FramesAfterEachRetracePassUntouched) {
  for (const std::uint64_t late :
       {std::uint64_t{0}, std::uint64_t{1}, kRetrace, kRefresh / 2 - kRetrace - 1}) {
    HOST_Pace pace = DisplayPace();
    for (std::uint64_t refresh = 0; refresh < 200; ++refresh) {
      const std::uint64_t at = refresh * kRefresh + kRetraceStart + late;
      ASSERT_EQ(HOST_PaceDisplay(&pace, at, kRefresh, kRetrace), at)
          << "refresh " << refresh << ", woken " << late << " dots late";
    }
  }
}

// A loop that never waits gets one frame a refresh, each at the start of a
// pace period: half a refresh before a retrace begins.
TEST(Pace, FreeRunningFramesComeOncePerRefresh) {
  HOST_Pace pace = DisplayPace();
  std::uint64_t now = 5;
  std::vector<std::uint64_t> shown;
  for (int frame = 0; frame < 100; ++frame) {
    now = HOST_PaceDisplay(&pace, now, kRefresh, kRetrace);
    shown.push_back(now);
    now += 10;  // the next frame is ready almost at once
  }
  EXPECT_EQ(shown[0], 5U);  // the first frame of its period waits for nothing
  for (std::size_t i = 1; i < shown.size(); ++i) {
    ASSERT_EQ((shown[i] + kRefresh / 2 + kRetrace) % kRefresh, 0U) << "frame " << i;
    if (i > 1) {
      ASSERT_EQ(shown[i] - shown[i - 1], kRefresh) << "frame " << i;
    }
  }
}

// A slow frame (longer than a refresh) is not held back, and the one after
// it waits only for the next period.
TEST(Pace, SlowFramesAreNotHeldBack) {
  HOST_Pace pace = DisplayPace();
  EXPECT_EQ(HOST_PaceDisplay(&pace, 1000, kRefresh, kRetrace), 1000U);
  EXPECT_EQ(HOST_PaceDisplay(&pace, 1000 + 3 * kRefresh, kRefresh, kRetrace), 1000 + 3 * kRefresh);
  const std::uint64_t next = HOST_PaceDisplay(&pace, 1001 + 3 * kRefresh, kRefresh, kRetrace);
  EXPECT_GT(next, 1001 + 3 * kRefresh);
  EXPECT_LE(next, 1001 + 4 * kRefresh);
}

// N frames a second, evenly, over whole seconds and for rates that do not
// divide a second; a frame that comes late starts a new run from its time.
TEST(Pace, RateGivesThatManyFramesASecond) {
  for (const std::uint32_t rate : {1U, 3U, 35U, 70U, 100000U}) {
    HOST_Pace pace = RatePace(rate);
    std::uint64_t now = 777;
    std::uint64_t first = 0;
    const std::uint64_t frames = std::uint64_t{rate} * 3;
    for (std::uint64_t frame = 0; frame <= frames; ++frame) {
      now = HOST_PaceRate(&pace, now);
      if (frame == 0) first = now;
    }
    EXPECT_EQ(now - first, 3000000000U) << rate << " frames a second";
  }
  HOST_Pace pace = RatePace(10);
  EXPECT_EQ(HOST_PaceRate(&pace, 0), 0U);
  EXPECT_EQ(HOST_PaceRate(&pace, 1), 100000000U);
  EXPECT_EQ(HOST_PaceRate(&pace, 900000000), 900000000U);   // late: a new run
  EXPECT_EQ(HOST_PaceRate(&pace, 900000001), 1000000000U);  // 1/10 s after it
}

}  // namespace
