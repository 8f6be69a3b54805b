/*
 * Draws on a host's 32-bit picture. Fills and dims share one row walker that cuts the rectangle to
 * the canvas, and text is built from small fills, so a mark may hang over an edge without writing
 * outside the rows.
 */
#include "platform/host/canvas.h"

#include <algorithm>

#include "base/screen.h"
#include "platform/pc.h"

namespace {
// Hands `paint` the run of each row of the rectangle, clipped to the canvas.
template <typename Paint>
void EachRun(const HOST_Canvas& c, int x, int y, int w, int h, Paint paint) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  // Never less than x0, so a rectangle wholly off to one side gives an empty run, not a reversed
  // one: x = -20 with w = 10 gives 0 for both ends.
  const int x1 = std::max(x0, std::min(x + w, c.width));
  const int y1 = std::min(y + h, c.height);
  for (int row = y0; row < y1; ++row) {
    std::uint32_t* line = c.out + static_cast<std::size_t>(row) * c.pitch;
    paint(line + x0, line + x1);
  }
}
}  // namespace

void HOST_Fill(const HOST_Canvas& c, int x, int y, int w, int h, std::uint32_t colour) {
  EachRun(c, x, y, w, h,
          [colour](std::uint32_t* from, std::uint32_t* to) { std::fill(from, to, colour); });
}

void HOST_Dim(const HOST_Canvas& c, int x, int y, int w, int h) {
  EachRun(c, x, y, w, h, [](std::uint32_t* from, std::uint32_t* to) {
    // The mask drops the bit that each channel shifts into the one below: 0xFF8040 becomes
    // 0x7F4020.
    for (std::uint32_t* pixel = from; pixel < to; ++pixel) {
      *pixel = 0xFF000000 | ((*pixel >> 1) & 0x7F7F7F);
    }
  });
}

void HOST_Text(const HOST_Canvas& c, int x, int y, std::string_view text, int scale,
               std::uint32_t colour) {
  const std::uint8_t* font = PC_RomFont();
  for (const char ch : text) {
    // Only the low seven bits pick a glyph, so character 0xC1 is drawn as 0x41.
    const std::uint8_t* glyph = font + static_cast<std::size_t>(ch & 0x7F) * kHostGlyph;
    for (int row = 0; row < kHostGlyph; ++row) {
      for (int col = 0; col < kHostGlyph; ++col) {
        // The top bit of a glyph's row is its leftmost pixel.
        if ((glyph[row] & (0x80 >> col)) == 0) continue;
        HOST_Fill(c, x + col * scale, y + row * scale, scale, scale, colour);
      }
    }
    x += kHostGlyph * scale;
  }
}

int HOST_TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kHostGlyph * scale;
}

int HOST_Unit(const HOST_Canvas& c) {
  return std::max(1, std::min(c.width / kScreenWidth, c.height / kScreenHeight));
}
