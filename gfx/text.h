// The three text styles: 6 by 6 letters, 6 by 6 digits, and the 8 by 8 font.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/jxv.h"

extern ImageSet LetterImages;
extern ImageSet DigitImages;

void FONT_Load();
void FONT_Free();
void FONT_DrawChar(std::int16_t x, std::int16_t y, char ch, std::uint8_t letterSet);
void FONT_DrawText(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t letterSet);
void NUM_Load();
void NUM_Free();
void NUM_DrawDigit(std::int16_t x, std::int16_t y, std::uint8_t digit, std::uint8_t digitSet);
void NUM_DrawNumber(std::int16_t x, std::int16_t y, std::int32_t value, std::uint8_t digitSet);
void VGA_DrawChar8(std::int16_t x, std::int16_t y, char ch);
void VGA_DrawText8(std::int16_t x, std::int16_t y, std::string_view text);
void VGA_DrawCharShaded(std::int16_t x, std::int16_t y, char ch, std::uint8_t colour);
void VGA_DrawTextShaded(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t colour);
