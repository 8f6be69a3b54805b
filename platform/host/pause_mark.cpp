/*
 * Dims the whole picture, then draws a bordered box with two centred lines of text over it. The
 * sizes are multiples of the canvas unit, so the box grows with the picture in whole steps.
 */
#include "platform/host/pause_mark.h"

#include <algorithm>
#include <string_view>

#include "platform/host/canvas.h"

namespace {
constexpr std::string_view kTitle = "PAUSED";
constexpr std::string_view kHint = "PRESS PAUSE TO PLAY ON";
constexpr std::uint32_t kBoxColour = 0xFF101018;
constexpr std::uint32_t kBorderColour = 0xFFC0C0C0;
constexpr std::uint32_t kTitleColour = 0xFFFFFFFF;
constexpr std::uint32_t kHintColour = 0xFFB0B0B0;
}  // namespace

void HOST_DrawPauseMark(std::uint32_t* out, std::size_t pitch, int width, int height) {
  if (out == nullptr || width <= 0 || height <= 0) return;
  const HOST_Canvas c{out, pitch, width, height};
  // Must come before the box, which it would darken too. It halves what the buffer holds, so
  // marking the same pixels twice darkens them twice.
  HOST_Dim(c, 0, 0, width, height);
  // One unit is about one pixel of the 320 by 200 picture.
  const int unit = HOST_Unit(c);
  const int pad = 6 * unit;
  const int titleScale = 2 * unit;
  const int boxWidth =
      std::max(HOST_TextWidth(kTitle, titleScale), HOST_TextWidth(kHint, unit)) + 2 * pad;
  // At unit 1 this is 6 + 16 + 4 + 8 + 6 = 40 rows, and the 22 letters of the hint make the box
  // 188 wide.
  const int boxHeight = pad + kHostGlyph * titleScale + 4 * unit + kHostGlyph * unit + pad;
  const int left = (width - boxWidth) / 2;
  const int top = (height - boxHeight) / 2;
  // The box is filled over this larger rectangle, leaving a border one unit wide.
  HOST_Fill(c, left - unit, top - unit, boxWidth + 2 * unit, boxHeight + 2 * unit, kBorderColour);
  HOST_Fill(c, left, top, boxWidth, boxHeight, kBoxColour);
  HOST_Text(c, (width - HOST_TextWidth(kTitle, titleScale)) / 2, top + pad, kTitle, titleScale,
            kTitleColour);
  HOST_Text(c, (width - HOST_TextWidth(kHint, unit)) / 2,
            top + pad + kHostGlyph * titleScale + 4 * unit, kHint, unit, kHintColour);
}
