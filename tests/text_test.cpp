#include "gfx/text.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "gfx/sprite.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "tests/support.h"

namespace {
// A letter set whose frame n is a 6 by 6 square of colour n + 1, so the frame
// drawn can be read back from the buffer.
struct NumberedSet {
  std::array<std::array<std::uint8_t, 36>, 100> frames{};
  explicit NumberedSet(ImageSet& set, std::uint8_t count) {
    set = ImageSet{};
    set.width = set.height = 6;
    set.frameCount = set.loaded = count;
    for (std::uint8_t i = 0; i < count; ++i) {
      frames[i].fill(static_cast<std::uint8_t>(i + 1));
      set.frames[i] = frames[i].data();
    }
  }
};

std::uint8_t At(int x, int y) { return FrameBuffer[y * 320 + x]; }
int Count(std::uint8_t colour) {
  return static_cast<int>(std::count(FrameBuffer, FrameBuffer + kScreenBytes, colour));
}

TEST(SixBySix, LettersAndDigitsPickTheirFrames) {
  RunProgram({}, [] {
    VGA_Init();
    const NumberedSet letters(LetterImages, 52);
    const NumberedSet digits(DigitImages, 20);
    FONT_DrawText(0, 0, "A B", 0);
    EXPECT_EQ(At(0, 0), 1);
    EXPECT_EQ(At(12, 0), 2);
    EXPECT_EQ(Count(0), 64000 - 72);  // columns 6 to 11 untouched
    SPR_Clear();
    FONT_DrawChar(10, 10, 'Z', 1);
    EXPECT_EQ(At(10, 10), 52);  // frame 51
    SPR_Clear();
    FONT_DrawText(0, 0, "timeout 7!", 0);
    EXPECT_EQ(Count(0), 64000);
    NUM_DrawDigit(0, 0, 9, 1);
    EXPECT_EQ(At(0, 0), 20);  // frame 19
    SPR_Clear();
    NUM_DrawNumber(152, 0, 10, 1);
    EXPECT_EQ(At(152, 0), 12);  // 1 in digit set 1: frame 11
    EXPECT_EQ(At(158, 0), 11);  // 0: frame 10
    SPR_Clear();
    NUM_DrawNumber(0, 0, 123456789, 0);  // at most the first eight characters
    EXPECT_EQ(At(42, 0), 9);
    EXPECT_EQ(At(48, 0), 0);
    SPR_Clear();
    NUM_DrawNumber(0, 0, -5, 0);
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(6, 0), 6);
    SPR_Clear();
    FONT_DrawChar(0, 0, 'A', 3);  // a letter set beyond the file
    NUM_DrawDigit(0, 0, 0, 9);
    EXPECT_EQ(Count(0), 64000);
  });
}

TEST(SixBySix, TextPastTheRightEdgeIsCut) {
  RunProgram({}, [] {
    VGA_Init();
    const NumberedSet letters(LetterImages, 52);
    FONT_DrawText(255, 192, "CNTRMEASURE", 0);  // 11 cells reach x 321
    EXPECT_EQ(Count(0), 64000 - (320 - 255) * 6);
  });
}

std::vector<std::pair<int, int>> SetPixels() {
  std::vector<std::pair<int, int>> pixels;
  for (int i = 0; i < 64000; ++i) {
    if (FrameBuffer[i] != 0) pixels.emplace_back(i % 320, i / 320);
  }
  return pixels;
}

TEST(EightByEight, PlainTextUsesTheDrawColour) {
  RunProgram({}, [] {
    VGA_Init();
    VGA_SetColour(108);
    VGA_DrawText8(0, 0, " ");
    EXPECT_EQ(Count(0), 64000);  // a space sets nothing
    VGA_DrawText8(0, 0, " I");
    const auto pixels = SetPixels();
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] : pixels) {
      EXPECT_GE(x, 8);  // the space still advanced 8 columns
      EXPECT_LT(x, 16);
      EXPECT_LT(y, 8);
      EXPECT_EQ(At(x, y), 108);
    }
    // The pattern is the ROM's: bit 7 of row r is column 0.
    const std::uint8_t* pattern = PC_RomFont() + 'I' * 8;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) EXPECT_EQ(At(8 + c, r) != 0, ((pattern[r] >> (7 - c)) & 1) != 0);
    }
  });
}

TEST(EightByEight, ShadedRowsStepThroughThePaletteAndWrap) {
  RunProgram({}, [] {
    VGA_Init();
    VGA_DrawTextShaded(0, 192, "\x7f#", 107);  // '#' has pixels in every row but one
    for (const auto& [x, y] : SetPixels()) EXPECT_EQ(At(x, y), 107 + (y - 192)) << x << "," << y;
    EXPECT_EQ(At(0, 192), 0);  // code 127 is blank
    SPR_Clear();
    VGA_FillRect(0, 0, 7, 7, 0);
    // A full block character does not exist in 32..126, so check the wrap on
    // every row that has pixels.
    VGA_DrawCharShaded(0, 0, 'M', 250);
    const std::uint8_t expected[8] = {250, 251, 252, 253, 254, 255, 0, 1};
    for (const auto& [x, y] : SetPixels()) EXPECT_EQ(At(x, y), expected[y]);
    EXPECT_FALSE(SetPixels().empty());
    SPR_Clear();
    VGA_DrawTextShaded(316, 196, "WW", 10);  // cut at the corner
    for (const auto& [x, y] : SetPixels()) EXPECT_TRUE(x >= 316 && y >= 196);
  });
}

TEST(EightByEight, EmptyTextsDrawNothing) {
  RunProgram({}, [] {
    VGA_Init();
    const NumberedSet letters(LetterImages, 52);
    FONT_DrawText(0, 0, "", 0);
    VGA_DrawText8(0, 0, "");
    VGA_DrawTextShaded(0, 0, "", 10);
    EXPECT_EQ(Count(0), 64000);
  });
}
}  // namespace
