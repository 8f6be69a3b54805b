// ship_icon: the desktop icon, drawn from the game's own ship: the first
// frame of the ship's image-set source, every pixel a square block in the
// colours the display shows, colour 0 transparent, centred in a square PNG.
//
//   ship_icon SHIPS.txt SIZE OUT.png
#include <algorithm>
#include <cstdio>
#include <exception>
#include <png.h>
#include <string>
#include <vector>

#include "tools/jxv_source.h"
#include "tools/png_sheet.h"

namespace {
// Works in one pass from main: the arguments are checked, the source is loaded, DrawIcon builds
// the whole RGBA picture in memory and WriteIcon hands it to libpng. A std::exception from any of
// these steps ends in main as one line on stderr and exit code 1.
constexpr std::uint32_t kMaxSize = 1024;

std::vector<std::uint8_t> DrawIcon(const ImageFile& ship, std::uint32_t size) {
  if (ship.frames.empty() || ship.frames.front().size() != ship.FrameBytes())
    Fail("the ship has no whole first frame");
  const std::uint32_t side = std::max(ship.width, ship.height);
  // Whole division gives all blocks one size: a 16-pixel ship in a 100-pixel icon gets blocks of
  // 6, covers 96 and leaves a margin of 2 on each side.
  const std::uint32_t scale = size / side;
  if (scale == 0) Fail("an icon of " + std::to_string(size) + " pixels is smaller than the ship");
  const std::uint32_t left = (size - ship.width * scale) / 2;
  const std::uint32_t top = (size - ship.height * scale) / 2;
  // The zero fill is what makes colour 0 and the margins transparent, as the loop skips them.
  std::vector<std::uint8_t> rgba(std::size_t{size} * size * 4, 0);
  const std::vector<std::uint8_t>& frame = ship.frames.front();
  for (std::uint32_t y = 0; y < ship.height * scale; ++y) {
    for (std::uint32_t x = 0; x < ship.width * scale; ++x) {
      const std::uint8_t index = frame[std::size_t{y / scale} * ship.width + x / scale];
      if (index == 0) continue;
      const auto colour = Shown(index);
      std::uint8_t* pixel = &rgba[(std::size_t{top + y} * size + left + x) * 4];
      std::copy(colour.begin(), colour.end(), pixel);
      pixel[3] = 255;
    }
  }
  return rgba;
}

void WriteIcon(const std::string& path, std::uint32_t size, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
  png_image_free(&image);
  // The message lies in image itself, so it can still be read after png_image_free.
  if (!written) Fail(path + ": " + image.message);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 3) Fail("usage: ship_icon SHIPS.txt SIZE OUT.png");
    const auto size = ParseNumber(args[1], kMaxSize);
    if (!size) Fail("bad icon size '" + args[1] + "'");
    // The icon is complete before WriteIcon is entered, so a source that fails to load leaves an
    // existing output file untouched.
    WriteIcon(args[2], *size, DrawIcon(LoadSource(args[0]), *size));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ship_icon: %s\n", e.what());
    return 1;
  }
}
