// Drawing on a host's copy of the picture: 32-bit xRGB pixels, rows `pitch`
// pixels apart. The marks a host draws over the game's picture (pause,
// playback) are made of these; the game's frame buffer is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct HOST_Canvas {
  std::uint32_t* out = nullptr;
  std::size_t pitch = 0;
  int width = 0;
  int height = 0;
};

constexpr int kHostGlyph = 8;  // the ROM font's letters are 8 by 8

// Fills the rectangle, clipped to the canvas.
void HOST_Fill(const HOST_Canvas& c, int x, int y, int w, int h, std::uint32_t colour);
// Halves the brightness of every pixel of the rectangle, clipped.
void HOST_Dim(const HOST_Canvas& c, int x, int y, int w, int h);
// Draws text in the ROM's letters with its top left corner at (x, y), each
// font pixel a square of scale by scale pixels.
void HOST_Text(const HOST_Canvas& c, int x, int y, std::string_view text, int scale,
               std::uint32_t colour);
int HOST_TextWidth(std::string_view text, int scale);
// About one pixel of the 320 by 200 picture in canvas pixels, at least 1.
int HOST_Unit(const HOST_Canvas& c);
