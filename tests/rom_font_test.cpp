// The 8 by 8 character table generated from the console font at build time.

#include "rom_font.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>

namespace {

std::array<std::uint8_t, 8> Glyph(char ch) {
  std::array<std::uint8_t, 8> g{};
  std::copy_n(RomFont8x8.begin() + (ch - 32) * 8, 8, g.begin());
  return g;
}

TEST(RomFont, HoldsTheConsoleFontPatterns) {
  using G = std::array<std::uint8_t, 8>;
  EXPECT_EQ(Glyph(' '), (G{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Glyph('A'), (G{0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}));
  EXPECT_EQ(Glyph('0'), (G{0x38, 0x6C, 0xC6, 0xD6, 0xC6, 0x6C, 0x38, 0x00}));
  EXPECT_EQ(Glyph('g'), (G{0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}));
  // Bit 7 is the leftmost pixel: the backslash starts at the top left.
  EXPECT_EQ(Glyph('\\'), (G{0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x02, 0x00}));
  EXPECT_EQ(Glyph('~'), (G{0x76, 0xDC, 0, 0, 0, 0, 0, 0}));
}

TEST(RomFont, EveryPrintableCharacterHasItsOwnPattern) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (char ch = 33; ch <= 126; ++ch) {
    const auto g = Glyph(ch);
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t b) { return b != 0; })) << ch;
    EXPECT_TRUE(seen.insert(g).second) << "'" << ch << "' repeats another pattern";
  }
}

}  // namespace
