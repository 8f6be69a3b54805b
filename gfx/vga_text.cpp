// The 8 by 8 text: the ROM's character patterns, in one colour or shaded
// row by row.
#include "gfx/vga.h"
#include "platform/pc.h"

namespace {
constexpr int kCell8 = 8;

// Plots the set bits of the 8 by 8 pattern of ch; row r in colour + r when
// shaded, otherwise in the plain colour.
void DrawPattern8(std::int16_t x, std::int16_t y, char ch, std::uint8_t colour, bool shaded) {
  const auto code = static_cast<unsigned char>(ch);
  if (code >= 128) return;  // the ROM holds patterns of codes 0 to 127 only
  const std::uint8_t* pattern = PC_RomFont() + code * 8;
  for (int r = 0; r < 8; ++r) {
    const auto rowColour = static_cast<std::uint8_t>(shaded ? colour + r : colour);
    for (int c = 0; c < 8; ++c) {
      if ((pattern[r] >> (7 - c) & 1) != 0) {
        VGA_PutPixel(static_cast<std::int16_t>(x + c), static_cast<std::int16_t>(y + r), rowColour);
      }
    }
  }
}

std::int16_t Advance(std::int16_t x, std::size_t i) {
  return static_cast<std::int16_t>(x + static_cast<int>(i) * kCell8);
}
}  // namespace

void VGA_DrawChar8(std::int16_t x, std::int16_t y, char ch) {
  DrawPattern8(x, y, ch, DrawColour, false);
}

void VGA_DrawText8(std::int16_t x, std::int16_t y, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) VGA_DrawChar8(Advance(x, i), y, text[i]);
}

void VGA_DrawCharShaded(std::int16_t x, std::int16_t y, char ch, std::uint8_t colour) {
  DrawPattern8(x, y, ch, colour, true);
}

void VGA_DrawTextShaded(std::int16_t x, std::int16_t y, std::string_view text,
                        std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    VGA_DrawCharShaded(Advance(x, i), y, text[i], colour);
}
