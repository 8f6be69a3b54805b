// The blits against a plain pixel-by-pixel copy, for every picture width the
// fast rows treat apart (under 8, 8, over 8) at positions all over the
// screen and across each of its edges.
#include <gtest/gtest.h>
#include <vector>

#include "gfx/sprite.h"
#include "gfx/vga.h"

namespace {
// The reference copy clips one pixel at a time, so a picture hanging over an edge loses just the
// pixels outside. The picture is read row by row as w * h bytes, and the screen must hold 320 *
// 200 bytes.
void PlainBlit(std::vector<std::uint8_t>& screen, int x, int y, const std::vector<std::uint8_t>& p,
               int w, int h, bool transparent) {
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const std::uint8_t v = p[static_cast<std::size_t>(r * w + c)];
      const int px = x + c;
      const int py = y + r;
      // Column and row are tested apart because the offset alone cannot show an overrun: column
      // 320 of row 0 would give offset 320, the first pixel of row 1.
      if (px < 0 || px >= 320 || py < 0 || py >= 200 || (transparent && v == 0)) continue;
      screen[static_cast<std::size_t>(py * 320 + px)] = v;
    }
  }
}

TEST(PlainBlits, SpritesAndBlocksMatchAPixelByPixelCopy) {
  std::uint32_t seed = 5;
  auto next = [&seed](int n) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every run. The shift
    // drops the low bits, which repeat with short periods in a generator of this kind.
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  std::vector<std::uint8_t> drawn(64000);
  std::vector<std::uint8_t> expected(64000);
  for (int i = 0; i < 64000; ++i) drawn[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  expected = drawn;
  FrameBuffer = drawn.data();
  const int xs[] = {-30, -8, -7, -1, 0, 1, 150, 305, 311, 312, 313, 314, 318, 319, 320};
  const int ys[] = {-25, -8, -1, 0, 3, 100, 191, 192, 193, 199, 200};
  for (const int w : {1, 5, 6, 7, 8, 9, 16, 24}) {
    for (const int h : {1, 6, 8, 24}) {
      std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h));
      for (std::uint8_t& v : picture) v = static_cast<std::uint8_t>(next(3) == 0 ? 0 : next(256));
      for (const int x : xs) {
        for (const int y : ys) {
          for (const bool transparent : {true, false}) {
            const auto sx = static_cast<std::int16_t>(x);
            const auto sy = static_cast<std::int16_t>(y);
            const auto sw = static_cast<std::uint16_t>(w);
            const auto sh = static_cast<std::uint16_t>(h);
            if (transparent) {
              SPR_PutSprite(sx, sy, picture.data(), sw, sh);
            } else {
              SPR_PutBlock(sx, sy, picture.data(), sw, sh);
            }
            // Neither buffer is cleared between cases, so both carry the same pile of earlier
            // pictures and each comparison covers the whole screen, stray writes included.
            PlainBlit(expected, x, y, picture, w, h, transparent);
            ASSERT_EQ(drawn, expected) << w << " by " << h << " at " << x << ", " << y
                                       << (transparent ? " as a sprite" : " as a block");
          }
        }
      }
    }
  }
  VGA_ResetState();  // the buffer was the test's own
}
}  // namespace
