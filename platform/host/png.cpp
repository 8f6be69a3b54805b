/*
 * Expands a screen of palette indices into an RGB buffer in memory, then has libpng's simplified
 * API write it out whole.
 */
#include "platform/host/png.h"

#include <cstdio>
#include <png.h>
#include <vector>

#include "base/screen.h"
#include "platform/host/argb.h"

bool HOST_WritePng(const std::string& path, const std::uint8_t* pixels,
                   const std::uint8_t* colourRegisters) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    // Registers lie three bytes apiece, so index 5 reads bytes 15 to 17.
    const std::uint8_t* c = colourRegisters + pixels[i] * 3;
    for (std::size_t k = 0; k < 3; ++k) rgb[i * 3 + k] = HOST_Expand6(c[k]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  // The row stride counts components, not pixels; RGB needs no colour map, hence the null.
  const int ok =
      png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kScreenWidth * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}
