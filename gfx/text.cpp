// Text in three styles: 6 by 6 letters and digits from image sets, and the
// ROM's 8 by 8 font in one colour or shaded row by row.
#include "gfx/text.h"

#include <string>

#include "gfx/vga.h"
#include "platform/pc.h"

ImageSet LetterImages;
ImageSet DigitImages;

namespace {
constexpr std::uint16_t kGlyph6 = 6;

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

std::int16_t Advance(std::int16_t x, std::size_t i, int cell) {
  return static_cast<std::int16_t>(x + static_cast<int>(i) * cell);
}
}  // namespace

void FONT_Load() { JXV_Load("FONT6X6.JXV", LetterImages); }

void FONT_Free() { JXV_Free(LetterImages); }

void FONT_DrawChar(std::int16_t x, std::int16_t y, char ch, std::uint8_t letterSet) {
  if (ch < 'A' || ch > 'Z') return;
  const auto frame = static_cast<std::uint16_t>(letterSet * 26 + (ch - 'A'));
  SPR_PutSprite(x, y, JXV_Frame(LetterImages, frame, kGlyph6, kGlyph6), kGlyph6, kGlyph6);
}

void FONT_DrawText(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t letterSet) {
  for (std::size_t i = 0; i < text.size(); ++i)
    FONT_DrawChar(Advance(x, i, 6), y, text[i], letterSet);
}

void NUM_Load() { JXV_Load("NUM6X6.JXV", DigitImages); }

void NUM_Free() { JXV_Free(DigitImages); }

void NUM_DrawDigit(std::int16_t x, std::int16_t y, std::uint8_t digit, std::uint8_t digitSet) {
  if (digit > 9) return;
  const auto frame = static_cast<std::uint16_t>(digitSet * 10 + digit);
  SPR_PutSprite(x, y, JXV_Frame(DigitImages, frame, kGlyph6, kGlyph6), kGlyph6, kGlyph6);
}

// A negative value keeps its sign as a blank cell; only digits are drawn.
void NUM_DrawNumber(std::int16_t x, std::int16_t y, std::int32_t value, std::uint8_t digitSet) {
  const std::string digits = std::to_string(value).substr(0, 8);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    NUM_DrawDigit(Advance(x, i, 6), y, static_cast<std::uint8_t>(digits[i] - '0'), digitSet);
  }
}

void VGA_DrawChar8(std::int16_t x, std::int16_t y, char ch) {
  DrawPattern8(x, y, ch, DrawColour, false);
}

void VGA_DrawText8(std::int16_t x, std::int16_t y, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) VGA_DrawChar8(Advance(x, i, 8), y, text[i]);
}

void VGA_DrawCharShaded(std::int16_t x, std::int16_t y, char ch, std::uint8_t colour) {
  DrawPattern8(x, y, ch, colour, true);
}

void VGA_DrawTextShaded(std::int16_t x, std::int16_t y, std::string_view text,
                        std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    VGA_DrawCharShaded(Advance(x, i, 8), y, text[i], colour);
}
