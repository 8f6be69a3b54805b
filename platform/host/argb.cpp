/*
 * Turns palette-indexed pixels into opaque 32-bit ARGB by building a 256-entry table from the
 * colour registers once per picture and looking up each pixel in it.
 */
#include "platform/host/argb.h"

#include "platform/pc.h"

std::array<std::uint32_t, 256> HOST_ArgbColours(const std::uint8_t* colourRegisters) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint8_t* c = colourRegisters + i * 3;
    // The top two bits of a register byte are ignored; 63 widens to 255 and 32 to 130.
    colours[i] = 0xFF000000U | static_cast<std::uint32_t>(HOST_Expand6(c[0])) << 16 |
                 static_cast<std::uint32_t>(HOST_Expand6(c[1])) << 8 | HOST_Expand6(c[2]);
  }
  return colours;
}

void HOST_ToArgb(const std::uint8_t* pixels, const std::uint8_t* colourRegisters,
                 std::uint32_t* argb) {
  const std::array<std::uint32_t, 256> colours = HOST_ArgbColours(colourRegisters);
  for (std::size_t i = 0; i < kScreenBytes; ++i) argb[i] = colours[pixels[i]];
}
