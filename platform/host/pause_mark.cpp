#include "platform/host/pause_mark.h"

#include <algorithm>
#include <string_view>

#include "base/screen.h"
#include "platform/pc.h"

namespace {
constexpr std::string_view kTitle = "PAUSED";
constexpr std::string_view kHint = "PRESS PAUSE TO PLAY ON";
constexpr int kGlyph = 8;
constexpr std::uint32_t kBoxColour = 0xFF101018;
constexpr std::uint32_t kBorderColour = 0xFFC0C0C0;
constexpr std::uint32_t kTitleColour = 0xFFFFFFFF;
constexpr std::uint32_t kHintColour = 0xFFB0B0B0;

struct Canvas {
  std::uint32_t* out;
  std::size_t pitch;
  int width;
  int height;
};

// Fills the rectangle, clipped to the canvas.
void Fill(const Canvas& c, int x, int y, int w, int h, std::uint32_t colour) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + w, c.width);
  const int y1 = std::min(y + h, c.height);
  for (int row = y0; row < y1; ++row) {
    std::uint32_t* line = c.out + static_cast<std::size_t>(row) * c.pitch;
    std::fill(line + x0, line + std::max(x0, x1), colour);
  }
}

// Draws text with its top left corner at (x, y), each font pixel a square
// of scale by scale pixels.
void Text(const Canvas& c, int x, int y, std::string_view text, int scale, std::uint32_t colour) {
  const std::uint8_t* font = PC_RomFont();
  for (const char ch : text) {
    const std::uint8_t* glyph = font + static_cast<std::size_t>(ch & 0x7F) * kGlyph;
    for (int row = 0; row < kGlyph; ++row) {
      for (int col = 0; col < kGlyph; ++col) {
        if ((glyph[row] & (0x80 >> col)) == 0) continue;
        Fill(c, x + col * scale, y + row * scale, scale, scale, colour);
      }
    }
    x += kGlyph * scale;
  }
}

int TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kGlyph * scale;
}
}  // namespace

void HOST_DrawPauseMark(std::uint32_t* out, std::size_t pitch, int width, int height) {
  if (out == nullptr || width <= 0 || height <= 0) return;
  const Canvas c{out, pitch, width, height};
  for (int row = 0; row < height; ++row) {
    std::uint32_t* line = out + static_cast<std::size_t>(row) * pitch;
    for (int x = 0; x < width; ++x) line[x] = 0xFF000000 | ((line[x] >> 1) & 0x7F7F7F);
  }
  // One unit is about one pixel of the 320 by 200 picture.
  const int unit = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  const int pad = 6 * unit;
  const int titleScale = 2 * unit;
  const int boxWidth = std::max(TextWidth(kTitle, titleScale), TextWidth(kHint, unit)) + 2 * pad;
  const int boxHeight = pad + kGlyph * titleScale + 4 * unit + kGlyph * unit + pad;
  const int left = (width - boxWidth) / 2;
  const int top = (height - boxHeight) / 2;
  Fill(c, left - unit, top - unit, boxWidth + 2 * unit, boxHeight + 2 * unit, kBorderColour);
  Fill(c, left, top, boxWidth, boxHeight, kBoxColour);
  Text(c, (width - TextWidth(kTitle, titleScale)) / 2, top + pad, kTitle, titleScale, kTitleColour);
  Text(c, (width - TextWidth(kHint, unit)) / 2, top + pad + kGlyph * titleScale + 4 * unit, kHint,
       unit, kHintColour);
}
