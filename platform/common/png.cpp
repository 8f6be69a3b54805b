/*
 * Turns pictures of palette indices into true colour, as an RGB PNG through libpng or as ARGB
 * pixels in memory. Both paths widen the same three register bytes with PCM_Expand6, so equal
 * registers give equal colours in either.
 */
#include "platform/common/png.h"

#include <array>
#include <cstdio>
#include <png.h>
#include <vector>

#include "platform/pc.h"

bool PCM_WritePng(const std::string& path, const std::uint8_t* pixels,
                  const std::uint8_t* colourRegisters) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 200;
  // The loop writes three bytes for each of kScreenBytes pixels, so kScreenBytes must not exceed
  // kWidth * kHeight.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    const std::uint8_t* c = colourRegisters + pixels[i] * 3;
    for (std::size_t k = 0; k < 3; ++k) rgb[i * 3 + k] = PCM_Expand6(c[k]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kWidth * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}

std::array<std::uint32_t, 256> PCM_ArgbColours(const std::uint8_t* colourRegisters) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint8_t* c = colourRegisters + i * 3;
    // Registers 63, 0, 32 widen to 255, 0, 130 and give 0xFFFF0082.
    colours[i] = 0xFF000000U | static_cast<std::uint32_t>(PCM_Expand6(c[0])) << 16 |
                 static_cast<std::uint32_t>(PCM_Expand6(c[1])) << 8 | PCM_Expand6(c[2]);
  }
  return colours;
}

void PCM_ToArgb(const std::uint8_t* pixels, const std::uint8_t* colourRegisters,
                std::uint32_t* argb) {
  // Widening the 256 registers once leaves a single table lookup per pixel.
  const std::array<std::uint32_t, 256> colours = PCM_ArgbColours(colourRegisters);
  for (std::size_t i = 0; i < kScreenBytes; ++i) argb[i] = colours[pixels[i]];
}
