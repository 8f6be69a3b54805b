/*
 * Draws pixels, lines and rectangles into a memory buffer of one byte per pixel, which VGA_Present
 * hands to video memory as a whole. VGA_Init has to come first: until it takes the buffer, and
 * again after VGA_Done, FrameBuffer is null and drawing does nothing. Lines and outlines use the
 * shared DrawColour, while pixels and filled rectangles are given their own.
 */
#include "gfx/vga.h"

#include <algorithm>
#include <cstring>

#include "files/log.h"
#include "gfx/palette.h"
#include "platform/pc.h"

namespace {
constexpr std::uint8_t kDrawColourAtStart = 1;

bool Inside(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Fills columns x1..x2 of row y, cut at the screen's edges.
void FillRow(int x1, int x2, int y, std::uint8_t colour) {
  if (FrameBuffer == nullptr || y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  // Catches reversed ends and spans wholly off the screen; without it the unsigned width could
  // wrap to a huge count for memset.
  if (x1 > x2) return;
  const auto width = static_cast<std::size_t>(x2) - static_cast<std::size_t>(x1) + 1;
  std::memset(FrameBuffer + y * kScreenWidth + x1, colour, width);
}
}  // namespace

std::uint8_t* FrameBuffer = nullptr;
std::uint8_t DrawColour = kDrawColourAtStart;
const std::array<std::uint8_t, 768> Palette = PaletteTable;

void VGA_Init() {
  // Registered first: the fatal stop of a failed allocation below already
  // goes back to text mode.
  LOG_SetLeaveGraphics(VGA_Done);
  LOG_Write("VGA_INIT : ");
  if (PC_MemFree() < kScreenBytes) {
    LOG_WriteLn("error");
    // Closed before FatalError, which does not return.
    LOG_Close();
    FatalError("VGA_INIT : not enough memory to allocate double buffer");
  }
  LOG_WriteLn("ok");
  FrameBuffer = PC_MemTake(kScreenBytes);
  std::memset(FrameBuffer, 0, kScreenBytes);
  VGA_SetMode(kModeGraphics);
  // Comes after the mode change, since setting a mode on a VGA normally reloads its default
  // colours.
  VGA_SetPalette(Palette.data());
}

void VGA_Done() {
  VGA_SetMode(kModeText);
  // The fatal stop may call this before a buffer exists or after it is gone; then only the mode is
  // set.
  if (FrameBuffer != nullptr) {
    PC_MemRelease(FrameBuffer);
    FrameBuffer = nullptr;
  }
}

void VGA_ResetState() {
  FrameBuffer = nullptr;
  DrawColour = kDrawColourAtStart;
}

void VGA_SetMode(std::uint8_t mode) { PC_SetVideoMode(mode); }

void VGA_SetPalette(const std::uint8_t* table) { PC_LoadColourRegisters(table); }

void VGA_PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  if (FrameBuffer != nullptr && Inside(x, y)) FrameBuffer[y * kScreenWidth + x] = colour;
}

void VGA_FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::uint8_t colour) {
  // Cutting the rows first bounds the loop by the screen's height, however far the corners lie
  // outside.
  const int top = std::max<int>(y1, 0);
  const int bottom = std::min<int>(y2, kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) FillRow(x1, x2, y, colour);
}

void VGA_SetColour(std::uint8_t colour) { DrawColour = colour; }

void VGA_HLine(std::int16_t x1, std::int16_t x2, std::int16_t y) { FillRow(x1, x2, y, DrawColour); }

void VGA_VLine(std::int16_t y1, std::int16_t y2, std::int16_t x) {
  // Either order works: 50 to 10 draws rows 10 to 50.
  const int top = std::max<int>(std::min(y1, y2), 0);
  const int bottom = std::min<int>(std::max(y1, y2), kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) VGA_PutPixel(x, static_cast<std::int16_t>(y), DrawColour);
}

void VGA_FrameRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  VGA_HLine(x1, x2, y1);
  VGA_HLine(x1, x2, y2);
  VGA_VLine(y1, y2, x1);
  VGA_VLine(y1, y2, x2);
}

void VGA_WaitRetrace() {
  // The first loop waits for a retrace to begin, the second for it to end. A call made during a
  // retrace passes the first at once and waits only for the remainder.
  while (!PC_RetraceActive()) {
  }
  while (PC_RetraceActive()) {
  }
}

void VGA_Present() {
  if (FrameBuffer != nullptr) PC_WriteVideoMemory(FrameBuffer);
}
