// The game's fixed colour table, as stored bytes (red, green, blue per entry).
// Kept free of any other dependency so that the asset tools draw with exactly
// the colours the game loads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kPaletteBytes = 768;

// The table, range by range; k counts from the first index of a range.
constexpr std::array<std::uint8_t, kPaletteBytes> PAL_MakeTable() {
  std::array<std::uint8_t, kPaletteBytes> p{};
  auto set = [&p](int index, int r, int g, int b) {
    const auto at = static_cast<std::size_t>(index) * 3;
    p[at] = static_cast<std::uint8_t>(r);
    p[at + 1] = static_cast<std::uint8_t>(g);
    p[at + 2] = static_cast<std::uint8_t>(b);
  };
  for (int k = 0; k <= 31; ++k) set(k, 2 * k, 2 * k, 2 * k);
  for (int k = 0; k <= 29; ++k) set(32 + k, 33 + k, 66 + 2 * k, 0);
  for (int k = 0; k <= 35; ++k) set(62 + k, 0, 2 + 2 * k, 33 + k);
  for (int k = 0; k <= 16; ++k) set(98 + k, 0, 2 + 2 * k, 3);
  for (int k = 0; k <= 16; ++k) set(115 + k, 85 + k, 2 + 2 * k, 75 + k);
  for (int k = 0; k <= 32; ++k) set(132 + k, 12 + k, 0, 0);
  for (int k = 0; k <= 32; ++k) set(165 + k, 10 + k, 0, k);
  for (int k = 0; k <= 32; ++k) set(198 + k, 2 + k, 1 + k, 3 + k);
  for (int k = 0; k <= 24; ++k) set(231 + k, 20, 12, 10 + k);
  return p;
}

inline constexpr std::array<std::uint8_t, kPaletteBytes> PaletteTable = PAL_MakeTable();
