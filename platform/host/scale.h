#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/screen.h"

// The 320 by 200 picture scaled to the size of its place on the host screen,
// as the window shows it: first enlarged by whole factors with every pixel
// copied, then reduced to the place with linear filtering. Every pixel thus
// keeps hard edges and the same size; only where a pixel border falls between
// two output pixels does that one row or column blend the two colours.

// One output row or column: the source row or column it shows, and the one it
// blends in with weight/128 (weight 0: none, second is then first).
struct HOST_Tap {
  std::uint16_t first;
  std::uint16_t second;
  std::uint8_t weight;
};

// An output column that blends two source columns.
struct HOST_BlendedColumn {
  std::uint16_t x;
  HOST_Tap tap;
};

// The taps of one size, made once, and the two source rows that output rows
// need at a time, widened to the output width.
struct HOST_Scaler {
  int width = 0;
  int height = 0;
  std::array<std::uint16_t, kScreenWidth>
      columnRun{};                                 // output columns that show each source column
  std::vector<HOST_BlendedColumn> blendedColumns;  // the columns that blend two, in order
  int evenRun = 0;             // 1 or 2 when every source column shows that often, unmixed; else 0
  std::vector<HOST_Tap> rows;  // one per output row
  std::vector<std::uint32_t> widened;            // a row of width pixels for each slot
  std::array<int, 2> slotRow{};                  // the source row each slot holds, -1 none
  std::array<const std::uint32_t*, 2> slotAt{};  // where that row is: widened or the output
};

// The taps of an axis of `size` source pixels enlarged `factor` times and
// reduced to `output` pixels, each output pixel sampled at its centre.
std::vector<HOST_Tap> HOST_AxisTaps(int size, int factor, int output);
// Prepares the scaler for an output of width by height pixels (both at least
// 1), with the picture enlarged factorX by factorY times first.
void HOST_PrepareScaler(HOST_Scaler* scaler, int width, int height, int factorX, int factorY);
// Scales the 64000 palette indices, with their colours as HOST_ArgbColours
// makes them, into the output rows firstRow up to endRow (within 0 to height)
// of width by height pixels; out is the output's row 0, whose rows lie
// `pitch` pixels apart.
void HOST_Scale(HOST_Scaler* scaler, const std::uint8_t* pixels,
                const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                std::size_t pitch, int firstRow, int endRow);
