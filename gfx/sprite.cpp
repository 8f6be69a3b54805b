// The blits of pictures into the frame buffer, opaque or with colour 0
// transparent, and the clearing of the frame buffer.
#include "gfx/sprite.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gfx/vga.h"
#include "platform/pc.h"

namespace {
// Eight pixels side by side, for the compiler's vector operations.
using Pixels8 = std::uint8_t __attribute__((vector_size(8)));

// Eight pixels of a picture, as one word, over eight of the buffer: where the
// picture holds 0 the buffer keeps its byte, so the row ends up exactly as a
// pixel-by-pixel copy that skips colour 0 leaves it. A row of eight 0s is not
// touched at all: most rows of the small pictures (shots, the missile) are
// empty.
void OverlayWord(std::uint8_t* dst, std::uint64_t word) {
  if (word == 0) return;
  Pixels8 picture;
  Pixels8 under;
  std::memcpy(&picture, &word, 8);
  std::memcpy(&under, dst, 8);
  const Pixels8 row = picture | (under & reinterpret_cast<Pixels8>(picture == 0));
  std::memcpy(dst, &row, 8);
}

void Overlay8(std::uint8_t* dst, const std::uint8_t* src) {
  std::uint64_t word = 0;
  std::memcpy(&word, src, 8);
  OverlayWord(dst, word);
}

// Four to eight pixels of a picture over eight of the buffer: the bytes past
// the picture's row count as colour 0, so the buffer keeps them. The row is
// read as two words that overlap where it is shorter than eight, and the
// eight bytes of the buffer must lie in one of its rows.
void OverlayShort(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::memcpy(&low, src, 4);
  std::memcpy(&high, src + n - 4, 4);
  OverlayWord(dst, std::uint64_t{low} | std::uint64_t{high} << (8 * (n - 4)));
}

// Copies one row of a picture, skipping colour 0 when transparent.
void BlitRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, bool transparent) {
  if (!transparent) {
    std::memcpy(dst, src, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) Overlay8(dst + i, src + i);
  for (; i < n; ++i) {
    if (src[i] != 0) dst[i] = src[i];
  }
}

void Blit(int x, int y, const std::uint8_t* picture, int w, int h, bool transparent) {
  std::uint8_t* buffer = FrameBuffer;
  if (buffer == nullptr || picture == nullptr) return;
  // The part of the picture that lies on the screen.
  const int left = std::max(0, -x);
  const int top = std::max(0, -y);
  const int right = std::min(w, kScreenWidth - x);
  const int bottom = std::min(h, kScreenHeight - y);
  if (left >= right || top >= bottom) return;
  std::uint8_t* dst = buffer + (y + top) * kScreenWidth + x + left;
  const std::uint8_t* src = picture + top * w + left;
  if (transparent && right - left == 8) {
    // Shots, the missile and the status blocks: one overlay per row, the
    // eight rows of a whole picture without a count.
    if (bottom - top == 8) {
#pragma GCC unroll 8
      for (int row = 0; row < 8; ++row) Overlay8(dst + row * kScreenWidth, src + row * w);
      return;
    }
    for (int row = top; row < bottom; ++row, dst += kScreenWidth, src += w) Overlay8(dst, src);
    return;
  }
  const auto n = static_cast<std::size_t>(right - left);
  const bool littleEndian = std::endian::native == std::endian::little;
  if (littleEndian && transparent && n >= 4 && n < 8 && x + left + 8 <= kScreenWidth) {
    // The letters and digits of the 6 by 6 styles.
    for (int row = top; row < bottom; ++row, dst += kScreenWidth, src += w) {
      OverlayShort(dst, src, n);
    }
    return;
  }
  for (int row = top; row < bottom; ++row, dst += kScreenWidth, src += w) {
    BlitRow(dst, src, n, transparent);
  }
}
}  // namespace

void SPR_Clear() {
  if (FrameBuffer != nullptr) std::memset(FrameBuffer, 0, kScreenBytes);
}

void SPR_PutBlock(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::uint16_t w,
                  std::uint16_t h) {
  Blit(x, y, picture, w, h, false);
}

void SPR_PutSprite(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::uint16_t w,
                   std::uint16_t h) {
  Blit(x, y, picture, w, h, true);
}
