// The picture scaled on the processor for the window: enlarged by whole
// factors, then reduced with linear filtering, sampled at output centres.

#include "platform/host/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "platform/host/argb.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Each index is a byte and colours has 256 entries, so a lookup needs no range check.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::array<std::uint32_t, 256> colours{};
};

// Random indices through random colour registers: neighbours differ, so a
// wrong neighbour or weight shows.
Picture RandomPicture(unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failure comes back the same on
  // every run.
  std::mt19937 random(seed);
  Picture p;
  p.pixels.resize(kWidth * kHeight);
  for (auto& px : p.pixels) px = static_cast<std::uint8_t>(random());
  std::array<std::uint8_t, 768> registers{};
  // A VGA colour register holds six bits a channel, so the values stay within 0 to 63.
  for (auto& c : registers) c = static_cast<std::uint8_t>(random() % 64);
  p.colours = HOST_ArgbColours(registers.data());
  return p;
}

// Scales every row in one call into packed rows: the pitch passed is the width, counted in pixels
// and not in bytes. The band test takes a picture made this way as its reference.
std::vector<std::uint32_t> ScaleWhole(int width, int height, int factorX, int factorY,
                                      const Picture& p) {
  HOST_Scaler scaler;
  HOST_PrepareScaler(&scaler, width, height, factorX, factorY);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  HOST_Scale(&scaler, p.pixels.data(), p.colours, out.data(), width, 0, height);
  return out;
}

// Rounds the division up, so the enlarged picture is at least as large as the output and the
// second step only ever reduces. 480 rows from 200 give (480 + 199) / 200 = 3; 333 columns from
// 320 give 652 / 320 = 2.
int WholeFactor(int output, int size) { return std::max(1, (output + size - 1) / size); }

// Where an output pixel's centre falls: enlarged pixel j and the part of the
// way to j + 1, kept within the picture.
struct Sample {
  // Both are source pixels, already divided by the factor, while part still measures the way
  // between two enlarged pixels. When those two are copies of one source pixel, first equals
  // second and part no longer matters.
  int first;
  int second;
  double part;
};
Sample CentreOf(int i, int size, int factor, int output) {
  const int enlarged = size * factor;
  // The half added moves to the pixel's centre and the half taken away returns to pixel numbers.
  // Row 2 of 480 from 200 tripled: 2.5 * 600 / 480 - 0.5 = 2.625, so j is 2, enlarged rows 2 and 3
  // belong to source rows 0 and 1, and part is 0.625.
  const double at = (i + 0.5) * enlarged / output - 0.5;
  const double kept = std::clamp(at, 0.0, static_cast<double>(enlarged - 1));
  const int j = static_cast<int>(std::floor(kept));
  return Sample{j / factor, std::min(j + 1, enlarged - 1) / factor, kept - j};
}

TEST(Scale, TapsOfTheWindowsUsualSize) {
  // 640 columns from 320 doubled: every column one source column, unmixed.
  const std::vector<HOST_Tap> columns = HOST_AxisTaps(kWidth, 2, 640);
  ASSERT_EQ(columns.size(), 640U);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    EXPECT_EQ(columns[x].first, x / 2) << x;
    EXPECT_EQ(columns[x].weight, 0) << x;
  }
  // 480 rows from 200 tripled: output row r samples enlarged row 1.25 r + 1/8.
  const std::vector<HOST_Tap> rows = HOST_AxisTaps(kHeight, 3, 480);
  ASSERT_EQ(rows.size(), 480U);
  // Weights count 128ths of the way to second: row 2, at 2.625, gives 0.625 * 128 = 80. Row 1, at
  // 1.375, lies between enlarged rows 1 and 2, both copies of source row 0, so there is nothing to
  // mix and the weight is 0.
  const std::array<HOST_Tap, 10> expected{{{0, 0, 0},
                                           {0, 0, 0},
                                           {0, 1, 80},
                                           {1, 1, 0},
                                           {1, 2, 16},
                                           {2, 2, 0},
                                           {2, 2, 0},
                                           {2, 3, 112},
                                           {3, 3, 0},
                                           {3, 4, 48}}};
  for (std::size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(rows[r].first, expected[r].first) << r;
    EXPECT_EQ(rows[r].second, expected[r].second) << r;
    EXPECT_EQ(rows[r].weight, expected[r].weight) << r;
  }
  // Row 479 falls at 598.875, between enlarged rows 598 and 599, which both come from source row
  // 199.
  EXPECT_EQ(rows[479].first, 199);
  EXPECT_EQ(rows[479].weight, 0);
}

TEST(Scale, TapsSampleEveryOutputCentre) {
  struct Case {
    int size, output;
  };
  // Outputs no larger than the source get factor 1 and are plain reductions. A single pixel from
  // 320 falls at 159.5, so it mixes source pixels 159 and 160 with weight 64.
  const std::array<Case, 12> cases{{{320, 640},
                                    {320, 320},
                                    {320, 300},
                                    {320, 1},
                                    {320, 1440},
                                    {320, 333},
                                    {320, 4000},
                                    {200, 480},
                                    {200, 240},
                                    {200, 1080},
                                    {200, 201},
                                    {200, 150}}};
  for (const Case& c : cases) {
    const int factor = WholeFactor(c.output, c.size);
    const std::vector<HOST_Tap> taps = HOST_AxisTaps(c.size, factor, c.output);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.output));
    std::vector<bool> shownAlone(static_cast<std::size_t>(c.size));
    for (int i = 0; i < c.output; ++i) {
      const HOST_Tap tap = taps[static_cast<std::size_t>(i)];
      const Sample s = CentreOf(i, c.size, factor, c.output);
      SCOPED_TRACE(::testing::Message() << c.size << " to " << c.output << ", pixel " << i);
      // Fatal, because tap.first indexes shownAlone below.
      ASSERT_LT(tap.first, c.size);
      EXPECT_EQ(tap.first, s.first);
      // Weights round down; the 1e-9 lifts a product that floating point left just under a whole
      // number, which would otherwise lose a full step.
      const int weight =
          s.second == s.first ? 0 : static_cast<int>(std::floor(s.part * 128 + 1e-9));
      EXPECT_EQ(tap.weight, weight);
      // Also covers a part below 1/128: its weight rounds down to 0, and second must then repeat
      // first.
      EXPECT_EQ(tap.second, weight == 0 ? s.first : s.second);
      if (tap.weight == 0) shownAlone[tap.first] = true;
    }
    // At least twice the size, every source pixel has rows of its own.
    if (c.output >= 2 * c.size) {
      EXPECT_EQ(std::count(shownAlone.begin(), shownAlone.end(), false), 0);
    }
  }
}

TEST(Scale, PictureIsTheLinearReductionOfTheEnlargedOne) {
  const Picture p = RandomPicture(11);
  struct Case {
    int width, height;
  };
  const std::array<Case, 7> cases{
      {{640, 480}, {320, 240}, {1440, 1080}, {333, 250}, {300, 225}, {960, 720}, {1, 1}}};
  for (const Case& c : cases) {
    const int fx = WholeFactor(c.width, kWidth);
    const int fy = WholeFactor(c.height, kHeight);
    const std::vector<std::uint32_t> out = ScaleWhole(c.width, c.height, fx, fy, p);
    int worst = 0;
    int unexact = 0;
    for (int y = 0; y < c.height; ++y) {
      const Sample sy = CentreOf(y, kHeight, fy, c.height);
      for (int x = 0; x < c.width; ++x) {
        const Sample sx = CentreOf(x, kWidth, fx, c.width);
        const auto colour = [&](int col, int row) {
          return p.colours[p.pixels[static_cast<std::size_t>(row) * kWidth + col]];
        };
        const std::uint32_t got = out[static_cast<std::size_t>(y) * c.width + x];
        ASSERT_EQ(got >> 24, 0xFFU);
        // Both axes must stay within one source pixel; a mix along either one is held only to the
        // tolerance.
        const bool alone = sx.first == sx.second && sy.first == sy.second;
        for (int shift = 0; shift < 24; shift += 8) {
          const auto part = [&](int col, int row) {
            return static_cast<double>((colour(col, row) >> shift) & 0xFF);
          };
          const double top =
              part(sx.first, sy.first) * (1 - sx.part) + part(sx.second, sy.first) * sx.part;
          const double bottom =
              part(sx.first, sy.second) * (1 - sx.part) + part(sx.second, sy.second) * sx.part;
          const double want =
              alone ? part(sx.first, sy.first) : top * (1 - sy.part) + bottom * sy.part;
          // The reference stays unrounded, so a difference below one half counts as none.
          const int off = static_cast<int>(std::lround(std::abs(((got >> shift) & 0xFF) - want)));
          worst = std::max(worst, off);
          // A pixel that shows one source pixel alone keeps its colour exactly.
          if (alone && off != 0) ++unexact;
        }
      }
    }
    // Weights rounded down to 1/128 and mixes rounded down: up to 2 an axis.
    EXPECT_LE(worst, 4) << c.width << "x" << c.height;
    EXPECT_EQ(unexact, 0) << c.width << "x" << c.height;
  }
}

TEST(Scale, BandsWriteTheirRowsOnlyAndMatchTheWholePicture) {
  const Picture p = RandomPicture(5);
  constexpr int kOutWidth = 640;
  constexpr int kOutHeight = 480;
  constexpr std::size_t kPitch = kOutWidth + 7;  // rows with padding after them
  const std::vector<std::uint32_t> whole = ScaleWhole(kOutWidth, kOutHeight, 2, 3, p);
  HOST_Scaler scaler;
  HOST_PrepareScaler(&scaler, kOutWidth, kOutHeight, 2, 3);
  // Its top byte is 0x12, while a scaled pixel has 0xFF there, so no drawn pixel can pass for an
  // untouched one.
  constexpr std::uint32_t kUntouched = 0x12345678U;
  // One row more than the picture, so that a write past the last row lands in memory the test can
  // check.
  std::vector<std::uint32_t> out(kPitch * (kOutHeight + 1), kUntouched);
  // Bands that start on mixed rows and on plain ones, out of order, and the
  // ends of the picture beyond its edges.
  struct Band {
    int first, end;
  };
  // Rows 2, 7, 100 and 470 mix two source rows: row 100 falls at 125.125, between source rows 41
  // and 42. The band from -5 to 1 draws row 0 alone, 470 to 999 stops after row 479, and 5 to 5
  // draws nothing.
  const std::array<Band, 6> bands{{{2, 3}, {100, 141}, {7, 8}, {-5, 1}, {470, 999}, {5, 5}}};
  std::vector<bool> drawn(kOutHeight);
  for (const Band& b : bands) {
    // One scaler serves all the bands, so a band that depended on rows drawn by an earlier call
    // would differ from the whole picture.
    HOST_Scale(&scaler, p.pixels.data(), p.colours, out.data(), kPitch, b.first, b.end);
    for (int y = std::max(b.first, 0); y < std::min(b.end, kOutHeight); ++y) {
      drawn[static_cast<std::size_t>(y)] = true;
    }
  }
  for (int y = 0; y <= kOutHeight; ++y) {
    for (std::size_t x = 0; x < kPitch; ++x) {
      const std::uint32_t got = out[static_cast<std::size_t>(y) * kPitch + x];
      const bool inside = y < kOutHeight && x < kOutWidth && drawn[static_cast<std::size_t>(y)];
      const std::uint32_t want =
          inside ? whole[static_cast<std::size_t>(y) * kOutWidth + x] : kUntouched;
      ASSERT_EQ(got, want) << "row " << y << ", column " << x;
    }
  }
}

}  // namespace
