#pragma once

#include <array>
#include <cstdint>

// The picture's colours as a host screen shows them.

// A colour register's six bits as eight: (v << 2) | (v >> 4).
constexpr std::uint8_t HOST_Expand6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4);
}
// The 256 colours of the colour registers as 32-bit opaque ARGB pixels.
std::array<std::uint32_t, 256> HOST_ArgbColours(const std::uint8_t* colourRegisters);
// The 64000 palette indices of a picture as 32-bit ARGB pixels, through the
// colour registers as the display shows them.
void HOST_ToArgb(const std::uint8_t* pixels, const std::uint8_t* colourRegisters,
                 std::uint32_t* argb);
