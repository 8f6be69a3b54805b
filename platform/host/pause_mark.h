#pragma once

#include <cstddef>
#include <cstdint>

// The mark a host draws over its picture while the emulated PC is paused:
// the picture dimmed to half its brightness, and in its middle a box saying
// "PAUSED" with the hint "PRESS PAUSE TO PLAY ON", in the ROM's 8 by 8
// letters scaled by whole factors, so they stay crisp at any size. out is the
// picture's row 0 of width by height 32-bit xRGB pixels, rows `pitch` pixels
// apart. Only the host's copy of the picture is marked; the game's frame
// buffer and a screenshot never are.
void HOST_DrawPauseMark(std::uint32_t* out, std::size_t pitch, int width, int height);
