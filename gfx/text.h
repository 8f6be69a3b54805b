// The 6 by 6 text styles: letters and digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/jxv.h"

extern ImageSet LetterImages;
extern ImageSet DigitImages;

// Each set empty, as at program start; the frames are not released (they
// belong to the machine the program ran on).
void FONT_ResetState();
void NUM_ResetState();
void FONT_Load();
void FONT_Free();
void FONT_DrawChar(std::int16_t x, std::int16_t y, char ch, std::uint8_t letterSet);
void FONT_DrawText(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t letterSet);
void NUM_Load();
void NUM_Free();
void NUM_DrawDigit(std::int16_t x, std::int16_t y, std::uint8_t digit, std::uint8_t digitSet);
void NUM_DrawNumber(std::int16_t x, std::int16_t y, std::int32_t value, std::uint8_t digitSet);
