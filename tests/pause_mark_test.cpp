// The window's pause mark: the picture dimmed, a box with lettering in its
// middle, nothing drawn outside the picture's width and height.

#include "platform/host/pause_mark.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kGuard = 0x12345678;

struct Picture {
  int width;
  int height;
  std::size_t pitch;
  std::vector<std::uint32_t> pixels;  // height rows of pitch pixels, plus a guard row
};

Picture Grey(int width, int height, std::size_t spare) {
  Picture p{width, height, static_cast<std::size_t>(width) + spare, {}};
  p.pixels.assign(p.pitch * static_cast<std::size_t>(height + 1), kGuard);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.pixels[static_cast<std::size_t>(y) * p.pitch + x] = kGrey;
  }
  return p;
}

// How many pixels outside the picture (the spare end of each row, the guard
// row below) were written.
int WrittenOutside(const Picture& p) {
  int written = 0;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const bool inside = i / p.pitch < static_cast<std::size_t>(p.height) &&
                        i % p.pitch < static_cast<std::size_t>(p.width);
    written += !inside && p.pixels[i] != kGuard ? 1 : 0;
  }
  return written;
}

TEST(PauseMark, DimsThePictureAndLettersItsMiddle) {
  for (const auto& [width, height] : {std::pair{320, 200}, {640, 480}, {1280, 960}, {333, 211}}) {
    Picture p = Grey(width, height, 7);
    HOST_DrawPauseMark(p.pixels.data(), p.pitch, width, height);
    const auto at = [&](int x, int y) {
      return p.pixels[static_cast<std::size_t>(y) * p.pitch + x];
    };
    EXPECT_EQ(at(0, 0), 0xFF404040U) << width << "x" << height;
    EXPECT_EQ(at(width - 1, height - 1), 0xFF404040U);
    int white = 0;
    for (int y = height / 3; y < 2 * height / 3; ++y) {
      for (int x = 0; x < width; ++x) white += at(x, y) == 0xFFFFFFFF ? 1 : 0;
    }
    EXPECT_GT(white, 40 * (width / 320) * (width / 320)) << width << "x" << height;
    EXPECT_EQ(WrittenOutside(p), 0) << width << "x" << height;
  }
}

// A window smaller than the box still gets no pixel outside its picture.
TEST(PauseMark, TinyPicturesAreClipped) {
  for (const auto& [width, height] : {std::pair{1, 1}, {50, 9}, {319, 40}}) {
    Picture p = Grey(width, height, 3);
    HOST_DrawPauseMark(p.pixels.data(), p.pitch, width, height);
    EXPECT_EQ(WrittenOutside(p), 0) << width << "x" << height;
  }
}

}  // namespace
