#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "shell/ui.h"
#include "tests/machine_fixture.h"

namespace {
struct Visit {
  std::uint8_t result = 255;
  std::vector<int> highlights;  // the item drawn in letter set 0, frame by frame
  std::vector<std::uint64_t> clock;
};

// Runs the title menu with stand-in letters, so that the highlighted item
// shows as squares of colour 200 and the others as 201.
Visit RunTitle(std::uint8_t initial, const std::string& script, std::uint8_t retrace = 0) {
  Visit visit;
  FakeImages letters;
  HL_Options options = ScreenOptions(script, 200);
  options.onFrame = [&](std::uint32_t) {
    int highlighted = -1;
    for (int i = 0; i < 6; ++i) {
      if (ScreenPixel(92, 70 + 8 * i) == kFakeColour) highlighted = highlighted == -1 ? i : 99;
    }
    visit.highlights.push_back(highlighted);
    visit.clock.push_back(HL_Clock());
  };
  const auto menu = [&] {
    RetraceOption = retrace;
    letters.Install(LetterImages, 52, 6, 26);
    visit.result = UI_TitleMenu(92, 70, MenuItems, 5, initial);
  };
  EXPECT_EQ(RunProgram(options, OnScreen(menu)).status, 0);
  return visit;
}

struct TitleCase {
  std::uint8_t initial;
  const char* script;
  std::vector<int> highlights;
};

// A key moves the highlight in the frame that reads it; Up and Down wrap;
// only Enter leaves, and the highlight of its frame is the result.
TEST(TitleMenu, KeysAndHighlight) {
  const TitleCase cases[] = {
      {3, "0 tap Enter", {3}},
      {0, "0 tap Up\n0 tap Enter", {5, 5}},
      {5, "0 tap Down\n0 tap Enter", {0, 0}},
      {2,
       "0 tap Esc\n0 tap A\n0 tap Space\n0 tap Left\n0 tap Right\n0 tap Enter",
       {2, 2, 2, 2, 2, 2}},
      {0, "0 tap Down\n0 tap Down\n0 tap Enter", {1, 2, 2}},
      {4, "2 tap Up\n4 tap Enter", {4, 4, 3, 3, 3}},
  };
  for (const TitleCase& c : cases) {
    const Visit visit = RunTitle(c.initial, c.script);
    EXPECT_EQ(visit.highlights, c.highlights) << c.script;
    EXPECT_EQ(visit.result, c.highlights.back()) << c.script;
  }
}

TEST(TitleMenu, ItemsAreDrawnEightPixelsApart) {
  std::array<std::uint8_t, 64000> screen{};
  FakeImages letters;
  HL_Options options = ScreenOptions("0 tap Enter");
  options.onFrame = [&](std::uint32_t) { std::copy_n(PC_VideoMemory(), 64000, screen.begin()); };
  RunProgram(options, OnScreen([&] {
               letters.Install(LetterImages, 52, 6, 26);
               UI_TitleMenu(92, 70, MenuItems, 5, 1);
             }));
  // "KILL YOUR FRIEND NOW": 20 cells of 6 pixels, the blank cell empty.
  for (int i = 0; i < 6; ++i) {
    const int y = 70 + 8 * i;
    const std::uint8_t expected = i == 1 ? kFakeColour : kFakeColour + 1;
    EXPECT_EQ(screen[y * 320 + 92], expected);
    EXPECT_EQ(screen[(y + 5) * 320 + 92], expected);
    EXPECT_EQ(screen[(y + 6) * 320 + 92], 0);
  }
  EXPECT_EQ(screen[70 * 320 + 92 + 6 * 4], 0);  // the blank after "KILL"
  EXPECT_EQ(screen[70 * 320 + 92 + 6 * 19 + 5], kFakeColour + 1);
  EXPECT_EQ(screen[70 * 320 + 92 + 6 * 20], 0);
  // The version and credit lines are shaded 8 by 8 text.
  bool version = false;
  bool credit = false;
  for (int x = 0; x < 320; ++x) {
    version = version || screen[x] == 103;
    credit = credit || screen[192 * 320 + x] == 107 || screen[199 * 320 + x] == 114;
  }
  EXPECT_TRUE(version);
  EXPECT_TRUE(credit);
}

// With the retrace wait on, every frame is presented at the end of a
// display refresh; without it frames follow each other at the runner's pace.
TEST(TitleMenu, RetraceOptionPacesFrames) {
  const std::string script = "30 tap Enter";
  const std::uint64_t refresh = 800ULL * 449 * (1007000000ULL / 25175000);
  const Visit paced = RunTitle(0, script, 1);
  const Visit free = RunTitle(0, script, 0);
  ASSERT_EQ(paced.clock.size(), 31U);
  ASSERT_EQ(free.clock.size(), 31U);
  for (std::size_t i = 1; i < paced.clock.size(); ++i) {
    EXPECT_EQ(paced.clock[i] - paced.clock[i - 1], refresh) << "frame " << i;
    EXPECT_EQ(free.clock[i] - free.clock[i - 1], 1000ULL * 1007) << "frame " << i;
  }
}
}  // namespace
