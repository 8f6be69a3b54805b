#include "platform/host/scale.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kWeightBits = 7;
constexpr std::uint32_t kWeightOne = 1U << kWeightBits;

using Colours = std::array<std::uint32_t, 256>;

// Two pixels a and b, packed into 64 bits, mixed with weight/128 of b: every
// component gets a 16-bit lane, which holds its product with the weight
// without overflow.
std::uint64_t BlendPair(std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFULL;
  const std::uint64_t keep = kWeightOne - weight;
  const std::uint64_t low = (((a & kLanes) * keep + (b & kLanes) * weight) >> kWeightBits) & kLanes;
  const std::uint64_t high =
      ((((a >> 8) & kLanes) * keep + ((b >> 8) & kLanes) * weight) >> kWeightBits) & kLanes;
  return low | high << 8 | 0xFF000000FF000000ULL;
}

// The same for one pixel.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint64_t weight) {
  return static_cast<std::uint32_t>(BlendPair(a, b, weight));
}

// A row that mixes two widened rows with weight/128 of the second.
void BlendRows(const std::uint32_t* first, const std::uint32_t* second, std::uint32_t weight,
               std::uint32_t* out, std::size_t width) {
  std::size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, first + x, sizeof a);
    std::memcpy(&b, second + x, sizeof b);
    const std::uint64_t mixed = BlendPair(a, b, weight);
    std::memcpy(out + x, &mixed, sizeof mixed);
  }
  if (x < width) out[x] = Blend(first[x], second[x], weight);
}

// One source row across the output width: each source pixel copied into its
// run of output columns, then the few columns that blend two mixed.
// The common window widths 320 and 640 show every source column once or
// twice, unmixed.
void WidenRow(const HOST_Scaler& scaler, const std::uint8_t* source, const Colours& colours,
              std::uint32_t* out) {
  if (scaler.evenRun == 1) {
    for (std::size_t x = 0; x < kScreenWidth; ++x) out[x] = colours[source[x]];
    return;
  }
  if (scaler.evenRun == 2) {
    for (std::size_t x = 0; x < kScreenWidth; ++x) {
      const std::uint64_t colour = colours[source[x]];
      const std::uint64_t pair = colour | colour << 32;
      std::memcpy(out + 2 * x, &pair, sizeof pair);
    }
    return;
  }
  std::uint32_t* at = out;
  for (std::size_t x = 0; x < kScreenWidth; ++x) {
    const std::uint32_t colour = colours[source[x]];
    for (std::uint16_t n = scaler.columnRun[x]; n > 0; --n) *at++ = colour;
  }
  for (const HOST_BlendedColumn& column : scaler.blendedColumns) {
    out[column.x] = Blend(colours[source[column.tap.first]], colours[source[column.tap.second]],
                          column.tap.weight);
  }
}

// The source row widened, from a slot that holds it or else widened into
// `into` (the scaler's own row of the slot when null). The rows asked for
// never go back up the picture, so the slot of the upper row is the one
// reused, and slot i only ever points into the output or its own row i.
const std::uint32_t* Widened(HOST_Scaler* scaler, const std::uint8_t* pixels,
                             const Colours& colours, int row, std::uint32_t* into) {
  for (std::size_t slot = 0; slot < 2; ++slot) {
    if (scaler->slotRow[slot] == row) return scaler->slotAt[slot];
  }
  const std::size_t slot = scaler->slotRow[0] < scaler->slotRow[1] ? 0 : 1;
  if (into == nullptr)
    into = scaler->widened.data() + slot * static_cast<std::size_t>(scaler->width);
  WidenRow(*scaler, pixels + static_cast<std::size_t>(row) * kScreenWidth, colours, into);
  scaler->slotRow[slot] = row;
  scaler->slotAt[slot] = into;
  return into;
}

bool Holds(const HOST_Scaler& scaler, int row) {
  return scaler.slotRow[0] == row || scaler.slotRow[1] == row;
}
}  // namespace

// Output pixel i has its centre at i + 1/2, which lies at
// (i + 1/2) * enlarged / output in the enlarged picture, whose pixel centres
// are at j + 1/2: at j + f with j + f = ((2i + 1) * enlarged - output) /
// (2 * output), computed exactly in integers, f rounded down to 1/128.
// Centres before the first or after the last pixel's take that pixel alone.
std::vector<HOST_Tap> HOST_AxisTaps(int size, int factor, int output) {
  const std::int64_t enlarged = std::int64_t{size} * factor;
  const std::int64_t denominator = std::int64_t{2} * output;
  std::vector<HOST_Tap> taps(static_cast<std::size_t>(output));
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const std::int64_t numerator =
        (2 * static_cast<std::int64_t>(i) + 1) * enlarged - std::int64_t{output};
    std::int64_t index = 0;
    std::int64_t weight = 0;
    if (numerator > 0) {
      index = numerator / denominator;
      weight = (numerator % denominator) * kWeightOne / denominator;
    }
    if (index >= enlarged - 1) {
      index = enlarged - 1;
      weight = 0;
    }
    const auto first = static_cast<std::uint16_t>(index / factor);
    const auto second = static_cast<std::uint16_t>((index + 1) / factor);
    if (second == first) weight = 0;
    taps[i] = HOST_Tap{first, weight == 0 ? first : second, static_cast<std::uint8_t>(weight)};
  }
  return taps;
}

void HOST_PrepareScaler(HOST_Scaler* scaler, int width, int height, int factorX, int factorY) {
  scaler->width = width;
  scaler->height = height;
  scaler->columnRun.fill(0);
  scaler->blendedColumns.clear();
  const std::vector<HOST_Tap> columns = HOST_AxisTaps(kScreenWidth, factorX, width);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    ++scaler->columnRun[columns[x].first];
    if (columns[x].weight != 0) {
      scaler->blendedColumns.push_back(
          HOST_BlendedColumn{static_cast<std::uint16_t>(x), columns[x]});
    }
  }
  const auto even = [&](std::uint16_t n) {
    return std::all_of(scaler->columnRun.begin(), scaler->columnRun.end(),
                       [n](std::uint16_t run) { return run == n; });
  };
  scaler->evenRun = 0;
  if (scaler->blendedColumns.empty() && even(1)) scaler->evenRun = 1;
  if (scaler->blendedColumns.empty() && even(2)) scaler->evenRun = 2;
  scaler->rows = HOST_AxisTaps(kScreenHeight, factorY, height);
  scaler->widened.assign(static_cast<std::size_t>(width) * 2, 0);
}

// Every output row is one widened source row or a blend of two. A row that
// shows one source row not yet widened is widened right into the output.
void HOST_Scale(HOST_Scaler* scaler, const std::uint8_t* pixels, const Colours& colours,
                std::uint32_t* out, std::size_t pitch, int firstRow, int endRow) {
  const auto width = static_cast<std::size_t>(scaler->width);
  const auto end = static_cast<std::size_t>(std::clamp(endRow, 0, scaler->height));
  scaler->slotRow = {-1, -1};
  for (auto y = static_cast<std::size_t>(std::max(firstRow, 0)); y < end; ++y) {
    const HOST_Tap tap = scaler->rows[y];
    std::uint32_t* row = out + y * pitch;
    if (tap.weight == 0) {
      if (Holds(*scaler, tap.first)) {
        std::memcpy(row, Widened(scaler, pixels, colours, tap.first, nullptr),
                    width * sizeof(std::uint32_t));
      } else {
        Widened(scaler, pixels, colours, tap.first, row);
      }
      continue;
    }
    const std::uint32_t* first = Widened(scaler, pixels, colours, tap.first, nullptr);
    const std::uint32_t* second = Widened(scaler, pixels, colours, tap.second, nullptr);
    BlendRows(first, second, tap.weight, row, width);
  }
}
