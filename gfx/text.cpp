// The 6 by 6 letters and digits, drawn from their image sets.
#include "gfx/text.h"

#include <string>

#include "gfx/sprite.h"

ImageSet LetterImages;
ImageSet DigitImages;

namespace {
constexpr std::uint16_t kGlyph6 = 6;

std::int16_t Advance(std::int16_t x, std::size_t i) {
  // Cells are 6 pixels apart: from x = 10, character 3 lands at 28.
  return static_cast<std::int16_t>(x + static_cast<int>(i) * kGlyph6);
}
}  // namespace

void FONT_ResetState() { LetterImages = {}; }

void NUM_ResetState() { DigitImages = {}; }

// The result is dropped: if the set stays empty, JXV_Frame gives nullptr and the letters are not
// drawn.
void FONT_Load() { JXV_Load("FONT6X6.JXV", LetterImages); }

void FONT_Free() { JXV_Free(LetterImages); }

void FONT_DrawChar(std::int16_t x, std::int16_t y, char ch, std::uint8_t letterSet) {
  // Spaces, lower case and punctuation draw nothing, but FONT_DrawText still moves on a cell for
  // them.
  if (ch < 'A' || ch > 'Z') return;
  // Each style takes 26 frames in a row: style 2, 'C' is frame 54.
  const auto frame = static_cast<std::uint16_t>(letterSet * 26 + (ch - 'A'));
  SPR_PutSprite(x, y, JXV_Frame(LetterImages, frame, kGlyph6, kGlyph6), kGlyph6, kGlyph6);
}

void FONT_DrawText(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t letterSet) {
  for (std::size_t i = 0; i < text.size(); ++i) FONT_DrawChar(Advance(x, i), y, text[i], letterSet);
}

void NUM_Load() { JXV_Load("NUM6X6.JXV", DigitImages); }

void NUM_Free() { JXV_Free(DigitImages); }

void NUM_DrawDigit(std::int16_t x, std::int16_t y, std::uint8_t digit, std::uint8_t digitSet) {
  if (digit > 9) return;
  // Ten frames per style: style 3, digit 7 is frame 37.
  const auto frame = static_cast<std::uint16_t>(digitSet * 10 + digit);
  SPR_PutSprite(x, y, JXV_Frame(DigitImages, frame, kGlyph6, kGlyph6), kGlyph6, kGlyph6);
}

// A negative value keeps its sign as a blank cell; only digits are drawn.
void NUM_DrawNumber(std::int16_t x, std::int16_t y, std::int32_t value, std::uint8_t digitSet) {
  // Keeps the first eight characters, sign included: 123456789 shows as 12345678.
  const std::string digits = std::to_string(value).substr(0, 8);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For '-' the subtraction gives -3, which becomes 253 as a byte; NUM_DrawDigit rejects it, and
    // the cell stays blank.
    NUM_DrawDigit(Advance(x, i), y, static_cast<std::uint8_t>(digits[i] - '0'), digitSet);
  }
}
