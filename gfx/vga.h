// The off-screen frame buffer, the video mode and palette, the drawing
// primitives, the 8 by 8 text and the presenting of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/screen.h"

extern std::uint8_t* FrameBuffer;                    // 64000 bytes; null until VGA_Init
extern std::uint8_t DrawColour;                      // colour of lines, outlines and 8 by 8 text
extern const std::array<std::uint8_t, 768> Palette;  // stored bytes, red green blue

// Also registers VGA_Done as the fatal stop's way back to text mode
// (LOG_SetLeaveGraphics), before anything can fail.
void VGA_Init();
void VGA_Done();
// No frame buffer and colour 1, as at program start. The buffer is not
// released: it belongs to the machine the program ran on and goes with it.
void VGA_ResetState();
void VGA_SetMode(std::uint8_t mode);
void VGA_SetPalette(const std::uint8_t* table);

// The primitives keep every write inside the frame buffer: pixels outside the
// screen are dropped, rectangles and lines are cut at its edges, and reversed
// corners draw nothing (the line routines accept either order of y).
void VGA_PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);
void VGA_FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::uint8_t colour);
void VGA_SetColour(std::uint8_t colour);
void VGA_HLine(std::int16_t x1, std::int16_t x2, std::int16_t y);
void VGA_VLine(std::int16_t y1, std::int16_t y2, std::int16_t x);
void VGA_FrameRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// The ROM's 8 by 8 patterns of codes 0 to 127, in DrawColour or shaded:
// row r of a character in colour + r. Other codes draw nothing.
void VGA_DrawChar8(std::int16_t x, std::int16_t y, char ch);
void VGA_DrawText8(std::int16_t x, std::int16_t y, std::string_view text);
void VGA_DrawCharShaded(std::int16_t x, std::int16_t y, char ch, std::uint8_t colour);
void VGA_DrawTextShaded(std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t colour);

void VGA_WaitRetrace();
void VGA_Present();
