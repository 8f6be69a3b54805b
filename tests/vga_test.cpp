/*
 * Checks the drawing layer by the state it leaves behind: the palette table and colour registers,
 * the bytes of FrameBuffer, video memory, the video mode and the count of free memory. Each test
 * runs its body as a program through RunProgram and calls VGA_Init before it draws, since
 * FrameBuffer is null until then. Drawing changes FrameBuffer only; VGA_Present is what carries a
 * frame on to video memory.
 */
#include "gfx/vga.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "gfx/sprite.h"
#include "platform/pc.h"
#include "tests/support.h"

namespace {
// Scans the whole frame, so a pixel drawn in the wrong place still counts. FrameBuffer must exist,
// which holds between VGA_Init and VGA_Done.
int CountColour(std::uint8_t colour) {
  return static_cast<int>(std::count(FrameBuffer, FrameBuffer + kScreenBytes, colour));
}
// Rows are 320 bytes long: (75, 179) is byte 179 * 320 + 75 = 57355. Nothing checks the range, so
// x must be 0 to 319 and y 0 to 199.
std::uint8_t At(int x, int y) { return FrameBuffer[y * 320 + x]; }

struct PaletteCase {
  int index;
  std::array<int, 3> stored;
  std::array<int, 3> shown;
};

TEST(Palette, StoresTheRangeValuesAndShowsTheLowSixBits) {
  const PaletteCase cases[] = {
      {0, {0, 0, 0}, {0, 0, 0}},         {31, {62, 62, 62}, {62, 62, 62}},
      {32, {33, 66, 0}, {33, 2, 0}},     {61, {62, 124, 0}, {62, 60, 0}},
      {92, {0, 62, 63}, {0, 62, 63}},    {93, {0, 64, 64}, {0, 0, 0}},
      {97, {0, 72, 68}, {0, 8, 4}},      {98, {0, 2, 3}, {0, 2, 3}},
      {115, {85, 2, 75}, {21, 2, 11}},   {131, {101, 34, 91}, {37, 34, 27}},
      {132, {12, 0, 0}, {12, 0, 0}},     {165, {10, 0, 0}, {10, 0, 0}},
      {197, {42, 0, 32}, {42, 0, 32}},   {198, {2, 1, 3}, {2, 1, 3}},
      {230, {34, 33, 35}, {34, 33, 35}}, {231, {20, 12, 10}, {20, 12, 10}},
      {255, {20, 12, 34}, {20, 12, 34}},
  };
  RunProgram({}, [&] {
    VGA_Init();
    // Entries are three bytes each, so entry 32 starts at byte 96. Its stored 66 shows as 66 - 64
    // = 2, while its 33 passes unchanged.
    for (const PaletteCase& c : cases) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(Palette[c.index * 3 + k], c.stored[k]) << "entry " << c.index;
        EXPECT_EQ(PC_ColourRegisters()[c.index * 3 + k], c.shown[k]) << "entry " << c.index;
      }
    }
  });
}

struct PrimitiveCase {
  const char* name;
  void (*draw)();
  int pixels;  // how many pixels of colour 7 result
};

TEST(Primitives, DrawExactlyTheirPixels) {
  // Both ends of a span are drawn: 40 to 50 gives 11 pixels. The outline is 66 wide and 10 high;
  // its sides add only 8 each because the corners belong to the top and bottom rows.
  const PrimitiveCase cases[] = {
      {"one-pixel rectangle", [] { VGA_FillRect(5, 7, 5, 7, 7); }, 1},
      {"one-pixel line", [] { VGA_HLine(10, 10, 3); }, 1},
      {"vertical line upwards", [] { VGA_VLine(50, 40, 9); }, 11},
      {"vertical line downwards", [] { VGA_VLine(40, 50, 9); }, 11},
      {"outline", [] { VGA_FrameRect(10, 170, 75, 179); }, 66 * 2 + 8 * 2},
      {"full screen", [] { VGA_FillRect(0, 0, 319, 199, 7); }, 64000},
      // Out of the screen: cut at the edges, never written outside.
      {"rectangle over every edge", [] { VGA_FillRect(-50, -50, 400, 300, 7); }, 64000},
      {"line past the right edge", [] { VGA_HLine(300, 500, 0); }, 20},
      {"line below the screen", [] { VGA_HLine(0, 319, 200); }, 0},
      {"column left of the screen", [] { VGA_VLine(0, 199, -1); }, 0},
      {"pixel outside", [] { VGA_PutPixel(320, 0, 7); }, 0},
      {"reversed rectangle", [] { VGA_FillRect(20, 20, 10, 10, 7); }, 0},
  };
  RunProgram({}, [&] {
    VGA_Init();
    // The lines and the outline take no colour argument and draw in this one; the rectangles and
    // the pixel pass 7 themselves.
    VGA_SetColour(7);
    for (const PrimitiveCase& c : cases) {
      // Without this the pixels of the case before would be counted again.
      SPR_Clear();
      c.draw();
      EXPECT_EQ(CountColour(7), c.pixels) << c.name;
    }
  });
}

TEST(Primitives, OutlineLeavesTheInsideAndUsesTheColourOfItsTime) {
  RunProgram({}, [] {
    VGA_Init();
    VGA_SetColour(108);
    VGA_FrameRect(10, 170, 75, 179);
    VGA_SetColour(3);
    EXPECT_EQ(At(10, 170), 108);
    EXPECT_EQ(At(75, 179), 108);
    EXPECT_EQ(At(11, 171), 0);
    EXPECT_EQ(CountColour(3), 0);
    VGA_FillRect(0, 0, 0, 0, 9);  // takes its own colour
    EXPECT_EQ(At(0, 0), 9);
    EXPECT_EQ(DrawColour, 3);
  });
}

TEST(Video, InitPresentsBlackAndDoneReturnsToText) {
  RunProgram({}, [] {
    EXPECT_EQ(FrameBuffer, nullptr);
    const std::uint32_t before = PC_MemFree();
    VGA_Init();
    EXPECT_EQ(PC_VideoMode(), kModeGraphics);
    EXPECT_EQ(PC_MemFree(), before - 64000);
    VGA_Present();
    const std::uint8_t* video = PC_VideoMemory();
    EXPECT_TRUE(std::all_of(video, video + kScreenBytes, [](std::uint8_t b) { return b == 0; }));
    // The order matters: the frame is presented, then cleared, so a 5 found in video memory shows
    // that it holds its own copy.
    VGA_FillRect(0, 0, 319, 199, 5);
    VGA_Present();
    SPR_Clear();
    EXPECT_EQ(PC_VideoMemory()[12345], 5);  // presenting neither waits nor clears
    EXPECT_EQ(CountColour(0), 64000);
    VGA_Done();
    EXPECT_EQ(PC_VideoMode(), kModeText);
    EXPECT_EQ(FrameBuffer, nullptr);
    EXPECT_EQ(PC_MemFree(), before);
  });
}

TEST(Video, FrameBufferNeedsExactly64000FreeBytes) {
  TempDir dir;
  HL_Options options;
  options.dataDir = dir.path;
  // The frame takes 320 * 200 = 64000 bytes, so this is the smallest memory that works and one
  // byte less must fail.
  options.memory = 64000;
  EXPECT_EQ(RunProgram(options, [] { VGA_Init(); }).status, 0);
  options.memory = 63999;
  const ProgramRun run = RunProgram(options, [] { VGA_Init(); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "VGA_INIT : not enough memory to allocate double buffer\n");
}
}  // namespace
