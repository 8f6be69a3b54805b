// The ROM font: the printable codes come from the generated table, the
// control codes and 127 are left blank.
#include "rom_font.h"

#include <array>

#include "platform/pc.h"

namespace {
constexpr std::array<std::uint8_t, 128 * 8> kRomFont = [] {
  std::array<std::uint8_t, 128 * 8> font{};
  for (std::size_t i = 0; i < RomFont8x8.size(); ++i) font[32 * 8 + i] = RomFont8x8[i];
  return font;
}();
}  // namespace

const std::uint8_t* PC_RomFont() { return kRomFont.data(); }
