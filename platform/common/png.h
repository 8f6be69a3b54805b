#pragma once

#include <array>
#include <cstdint>
#include <string>

// Writes a 320 by 200 picture of palette indices as an RGB PNG, with the
// colour registers (six bits per component) shown at eight bits.
bool PCM_WritePng(const std::string& path, const std::uint8_t* pixels,
                  const std::uint8_t* colourRegisters);
// A colour register's six bits as eight: (v << 2) | (v >> 4).
constexpr std::uint8_t PCM_Expand6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4);
}
// The 256 colours of the colour registers as 32-bit opaque ARGB pixels.
std::array<std::uint32_t, 256> PCM_ArgbColours(const std::uint8_t* colourRegisters);
// The 64000 palette indices of a picture as 32-bit ARGB pixels, through the
// colour registers as the display shows them.
void PCM_ToArgb(const std::uint8_t* pixels, const std::uint8_t* colourRegisters,
                std::uint32_t* argb);
