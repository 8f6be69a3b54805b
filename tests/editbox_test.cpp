#include <gtest/gtest.h>
#include <string>

#include "duel/player.h"
#include "shell/ui.h"
#include "tests/machine_fixture.h"

namespace {
struct Edited {
  std::string text;
  std::uint32_t frames = 0;
};

Edited EditText(std::string_view initial, const std::string& script) {
  Edited out;
  HL_Options options = ScreenOptions(script, 500);
  const auto body = [&] {
    out.text = std::string(UI_EditText(String(initial), 55, 70).View());
    out.frames = HL_FramesPresented();
  };
  const int status = RunProgram(options, OnScreen(body)).status;
  EXPECT_EQ(status, 0) << "the box did not end";
  return out;
}

std::uint16_t EditNumber(std::uint16_t initial, const std::string& script) {
  std::uint16_t result = 0;
  HL_Options options = ScreenOptions(script, 500);
  EXPECT_EQ(RunProgram(options, OnScreen([&] { result = UI_EditNumber(initial, 60, 90); })).status,
            0);
  return result;
}

struct TextCase {
  const char* initial;
  const char* script;
  const char* result;
};

TEST(EditText, Cases) {
  const TextCase cases[] = {
      {"HUNTER", "0 tap Enter", "HUNTER"},
      {"HUNTER", "0 type ace\\e", ""},  // Esc throws the typing away
      {"HUNTER", "0 type \\b\\b\\b\\b\\b\\b\\n", ""},
      {"HUNTER", "0 type \\b\\b\\b\\b\\b\\bace\\n", "ACE"},
      {"", "0 type   \\n", "  "},  // spaces are a name
      {"", "0 type A1-b.;\\n", "AB"},
      {"ABCDEFGHIJ", "0 type kl\\bm\\n", "ABCDEFGHIM"},
      {"", "0 tap Backspace\n0 type z\\n", "Z"},
      // Cursor and function keys read as 0 and then their scan code, which
      // is no character: Up (0x48) must not type an "H", F10 (0x44) no "D".
      {"MINER", "0 tap Up\n0 tap Left\n0 tap F10\n0 type x\\n", "MINERX"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(EditText(c.initial, c.script).text, c.result)
        << "initial '" << c.initial << "', keys " << c.script;
  }
}

TEST(EditText, TakesOneCharacterPerFrame) {
  // Four key strokes wait before the first frame; the box needs four frames.
  EXPECT_EQ(EditText("", "0 type abc\\n").frames, 4U);
  // The box reads keys after presenting: a key that arrives with frame 20
  // ends the box without another frame.
  EXPECT_EQ(EditText("", "20 tap Enter").frames, 20U);
}

struct NumberCase {
  const char* script;
  std::uint16_t initial;
  std::uint16_t result;
};

TEST(EditNumber, Cases) {
  const NumberCase cases[] = {
      {"0 tap Enter", 100, 100},
      {"0 type 5\\n", 100, 1005},
      {"0 type 6\\n", 12345, 12345},  // a sixth digit is ignored
      {"0 type \\b\\b\\b\\n", 100, 0},
      {"0 type \\b\\b\\b42\\e", 100, 100},
      {"0 type 6\\n", 6553, 6553},  // 65536 would not fit: the digit is ignored
      {"0 type 5\\n", 6553, 65535},
      {"0 type 71\\n", 6553, 65531},  // the 7 is refused, the 1 then fits
      {"0 type 7\\n", 0, 7},
      {"0 type a- \\n", 100, 100},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(EditNumber(c.initial, c.script), c.result)
        << "initial " << c.initial << ", keys " << c.script;
  }
}

TEST(EditBox, GeometryAndColours) {
  std::array<std::uint8_t, 64000> first{};
  std::uint8_t colourAfter = 0;
  HL_Options options = ScreenOptions("1 tap Enter");
  options.onFrame = [&](std::uint32_t frame) {
    if (frame == 1) std::copy_n(PC_VideoMemory(), first.size(), first.begin());
  };
  RunProgram(options, OnScreen([&] {
               FrameBuffer[69 * 320 + 53] = 7;  // outside the box: must stay
               UI_EditText(String("AB"), 55, 70);
               colourAfter = DrawColour;
             }));
  auto at = [&](int x, int y) { return first[y * 320 + x]; };
  // Background 201 by 12 from (55, 70), outline one pixel outside it.
  EXPECT_EQ(at(55, 70), 103);
  EXPECT_EQ(at(255, 81), 103);
  EXPECT_EQ(at(54, 69), 100);
  EXPECT_EQ(at(256, 82), 100);
  EXPECT_EQ(at(54, 82), 100);
  EXPECT_EQ(at(256, 69), 100);
  EXPECT_EQ(at(53, 69), 7);
  EXPECT_EQ(at(257, 83), 0);
  // Text from (57, 72); the cursor is the bottom row of the cell after it.
  int ink = 0;
  for (int y = 72; y < 80; ++y) {
    for (int x = 57; x < 73; ++x) ink += at(x, y) == 108 ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
  for (int x = 73; x <= 80; ++x) EXPECT_EQ(at(x, 79), 108) << "cursor at x " << x;
  EXPECT_EQ(at(72, 79) == 108 && at(81, 79) == 108, false);
  EXPECT_EQ(at(81, 79), 103);
  EXPECT_EQ(colourAfter, 108);
}

TEST(EditBox, CursorBlinksOnTwentyFiveFramesOffTwentySix) {
  std::string seen;
  HL_Options options = ScreenOptions();
  options.frames = 153;  // three full cycles, then the run is stopped
  options.onFrame = [&](std::uint32_t) { seen += ScreenPixel(105, 79) == 108 ? '#' : '.'; };
  RunProgram(options, OnScreen([] { UI_EditText(String("HUNTER"), 55, 70); }));
  const std::string cycle = std::string(25, '#') + std::string(26, '.');
  EXPECT_EQ(seen, cycle + cycle + cycle);
}

struct NamesCase {
  const char* script;
  const char* first;
  const char* second;
};

TEST(EnterNames, Cases) {
  const NamesCase cases[] = {
      {"0 tap Enter\n0 tap Enter", "HUNTER", "MINER"},
      {"0 type \\b\\b\\b\\b\\b\\bace\\n\n20 type \\b\\b\\b\\b\\b\\n", "ACE", "MINER"},
      {"0 type xyz\\e\n20 type  q\\n", "HUNTER", "MINER Q"},
  };
  for (const NamesCase& c : cases) {
    HL_Options options = ScreenOptions(c.script, 500);
    const auto body = [] {
      Players[0].name.Assign("HUNTER");
      Players[1].name.Assign("MINER");
      UI_EnterNames();
    };
    const int status = RunProgram(options, OnScreen(body)).status;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Players[0].name.View(), c.first) << c.script;
    EXPECT_EQ(Players[1].name.View(), c.second) << c.script;
  }
}
}  // namespace

namespace {
// "Enter Player 1 Name" above the first box and "... 2 ..." above the
// second, at (55, 60), each pixel row one colour up from 105.
TEST(EnterNames, PromptNamesThePlayerShaded) {
  std::array<std::array<std::uint8_t, 64000>, 2> prompts{};
  HL_Options options = ScreenOptions("0 tap Enter\n3 tap Enter");
  options.onFrame = [&](std::uint32_t frame) {
    if (frame <= 2) {
      std::copy_n(PC_VideoMemory(), 64000, prompts[frame == 1 ? 0 : 1].begin());
    }
  };
  ASSERT_EQ(RunProgram(options, OnScreen([] { UI_EnterNames(); })).status, 0);
  for (const auto& screen : prompts) {
    int inked = 0;
    for (int y = 60; y < 68; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t p = screen[y * 320 + x];
        if (p == 0) continue;
        ++inked;
        EXPECT_EQ(p, 105 + (y - 60)) << "at " << x << "," << y;
        EXPECT_GE(x, 55);
        EXPECT_LT(x, 55 + 19 * 8);
      }
    }
    EXPECT_GT(inked, 100);
  }
  // Only the player's digit, the 14th character, tells the two apart.
  for (int y = 60; y < 68; ++y) {
    for (int x = 55; x < 55 + 19 * 8; ++x) {
      const bool digitCell = x >= 55 + 13 * 8 && x < 55 + 14 * 8;
      if (!digitCell) {
        EXPECT_EQ(prompts[0][y * 320 + x], prompts[1][y * 320 + x]);
      }
    }
  }
  EXPECT_NE(prompts[0], prompts[1]);
}
}  // namespace
