// The blits of pictures into the frame buffer and its clearing.
#pragma once

#include <cstdint>

// Blits clip at the screen's edges; a null picture draws nothing. A sprite
// leaves the frame buffer alone where the picture holds colour 0.
void SPR_PutBlock(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::uint16_t w,
                  std::uint16_t h);
void SPR_PutSprite(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::uint16_t w,
                   std::uint16_t h);
// Sets the whole frame buffer to colour 0.
void SPR_Clear();
