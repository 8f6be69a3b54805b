#include "gfx/vga.h"

#include <algorithm>
#include <cstring>

#include "files/log.h"
#include "platform/pc.h"

std::uint8_t* FrameBuffer = nullptr;
std::uint8_t DrawColour = 1;

namespace {
// The colour table, range by range; k counts from the first index of a range.
constexpr std::array<std::uint8_t, 768> MakePalette() {
  std::array<std::uint8_t, 768> p{};
  auto set = [&p](int index, int r, int g, int b) {
    const auto at = static_cast<std::size_t>(index) * 3;
    p[at] = static_cast<std::uint8_t>(r);
    p[at + 1] = static_cast<std::uint8_t>(g);
    p[at + 2] = static_cast<std::uint8_t>(b);
  };
  for (int k = 0; k <= 31; ++k) set(k, 2 * k, 2 * k, 2 * k);
  for (int k = 0; k <= 29; ++k) set(32 + k, 33 + k, 66 + 2 * k, 0);
  for (int k = 0; k <= 35; ++k) set(62 + k, 0, 2 + 2 * k, 33 + k);
  for (int k = 0; k <= 16; ++k) set(98 + k, 0, 2 + 2 * k, 3);
  for (int k = 0; k <= 16; ++k) set(115 + k, 85 + k, 2 + 2 * k, 75 + k);
  for (int k = 0; k <= 32; ++k) set(132 + k, 12 + k, 0, 0);
  for (int k = 0; k <= 32; ++k) set(165 + k, 10 + k, 0, k);
  for (int k = 0; k <= 32; ++k) set(198 + k, 2 + k, 1 + k, 3 + k);
  for (int k = 0; k <= 24; ++k) set(231 + k, 20, 12, 10 + k);
  return p;
}

bool Inside(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Fills columns x1..x2 of row y, cut at the screen's edges.
void FillRow(int x1, int x2, int y, std::uint8_t colour) {
  if (FrameBuffer == nullptr || y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  if (x1 > x2) return;
  const auto width = static_cast<std::size_t>(x2) - static_cast<std::size_t>(x1) + 1;
  std::memset(FrameBuffer + y * kScreenWidth + x1, colour, width);
}
}  // namespace

const std::array<std::uint8_t, 768> Palette = MakePalette();

void VGA_Init() {
  LOG_Write("VGA_INIT : ");
  if (PC_MemFree() < kScreenBytes) {
    LOG_WriteLn("error");
    LOG_Close();
    FatalError("VGA_INIT : not enough memory to allocate double buffer");
  }
  LOG_WriteLn("ok");
  FrameBuffer = PC_MemTake(kScreenBytes);
  std::memset(FrameBuffer, 0, kScreenBytes);
  VGA_SetMode(kModeGraphics);
  VGA_SetPalette(Palette.data());
}

void VGA_Done() {
  VGA_SetMode(kModeText);
  if (FrameBuffer != nullptr) {
    PC_MemRelease(FrameBuffer);
    FrameBuffer = nullptr;
  }
}

void VGA_SetMode(std::uint8_t mode) { PC_SetVideoMode(mode); }

void VGA_SetPalette(const std::uint8_t* table) { PC_LoadColourRegisters(table); }

void VGA_PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  if (FrameBuffer != nullptr && Inside(x, y)) FrameBuffer[y * kScreenWidth + x] = colour;
}

void VGA_FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::uint8_t colour) {
  const int top = std::max<int>(y1, 0);
  const int bottom = std::min<int>(y2, kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) FillRow(x1, x2, y, colour);
}

void VGA_SetColour(std::uint8_t colour) { DrawColour = colour; }

void VGA_HLine(std::int16_t x1, std::int16_t x2, std::int16_t y) { FillRow(x1, x2, y, DrawColour); }

void VGA_VLine(std::int16_t y1, std::int16_t y2, std::int16_t x) {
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
  while (!PC_RetraceActive()) {
  }
  while (PC_RetraceActive()) {
  }
}

void VGA_Present() {
  if (FrameBuffer != nullptr) PC_WriteVideoMemory(FrameBuffer);
}

void SPR_Clear() {
  if (FrameBuffer != nullptr) std::memset(FrameBuffer, 0, kScreenBytes);
}
