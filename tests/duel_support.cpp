/*
 * Sets up and records scripted matches for the duel's tests. The function from Match fills the
 * weapon table, optionally builds the pictures and runs the match, while the hook from Options
 * appends the state of each presented frame to the same DuelRun. Pictures come from pixel rules
 * that tests can evaluate themselves, so a frame can be checked without image files.
 */
#include "tests/duel_support.h"

#include <cstring>
#include <gtest/gtest.h>

#include "base/random.h"
#include "duel/match.h"
#include "files/weapons.h"
#include "gfx/jxv.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "tests/support.h"

void FillTestWeapons() {
  for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
    WeaponSpec& w = WeaponTable[i];
    w.name.Assign(std::string("WEAPON ") + static_cast<char>('A' + i));
    w.image = static_cast<std::uint8_t>(i);
    w.fireDelay = static_cast<std::uint8_t>(i);
    w.velocity = static_cast<std::int8_t>(static_cast<int>(i) - 6);
  }
  // Rows 0 and 6 are written after the loop because it fills them too; row 6 would otherwise keep
  // velocity 0.
  WeaponTable[0] = {Text<15>("BLASTER"), kBlasterImage, 5, -3};
  WeaponTable[6] = {Text<15>("LASER"), kLaserImage, 5, 4};
}

std::uint8_t ProjectilePixel(int frame, int r, int c) {
  return r == c ? 0 : static_cast<std::uint8_t>(kProjectileColour + frame);
}

std::uint8_t ShipPixel(int frame, int r, int c) {
  return (r + c) % 5 == 0 ? 0 : static_cast<std::uint8_t>(kShipColour + frame);
}

std::uint8_t ShieldMaskPixel(int r, int c) {
  // The centre lies at 11.5, so doubling keeps the sum whole: (0, 11) gives 529 + 1 = 530, between
  // 256 and 576, hence ring; corner (0, 0) gives 1058, outside.
  const int d2 = (2 * r - 23) * (2 * r - 23) + (2 * c - 23) * (2 * c - 23);  // 4 x distance^2
  if (d2 < 4 * 12 * 12 && d2 > 4 * 8 * 8) return 255;
  return d2 <= 4 * 8 * 8 ? 254 : 0;  // 254 inside the ring: not part of the shield
}

std::uint8_t GlyphPixel(std::uint8_t colour, int r, int c) { return r == 5 && c == 5 ? 0 : colour; }

namespace {
void BuildSet(ImageSet& set, int count, int w, int h,
              const std::function<std::uint8_t(int, int, int)>& pixel) {
  set = ImageSet{};
  std::memcpy(set.magic.data(), "JXV", 3);
  set.frameCount = static_cast<std::uint8_t>(count);
  set.width = static_cast<std::uint16_t>(w);
  set.height = static_cast<std::uint16_t>(h);
  for (int f = 0; f < count; ++f) {
    std::uint8_t* frame = PC_MemTake(static_cast<std::uint32_t>(w * h));
    // A failed assertion returns from this function only, before loaded is set; the caller goes on
    // to the next set.
    ASSERT_NE(frame, nullptr);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) frame[r * w + c] = pixel(f, r, c);
    }
    set.frames[static_cast<std::size_t>(f)] = frame;
  }
  set.loaded = static_cast<std::uint8_t>(count);
}
}  // namespace

// The colour ranges don't overlap (100-113, 150-201, 210-229, 230-234), so one opaque pixel
// identifies both set and frame.
void LoadTestPictures() {
  BuildSet(ProjectileImages, 14, 8, 8, ProjectilePixel);
  BuildSet(ShipImages, 5, 16, 16, ShipPixel);
  BuildSet(ShieldImages, 1, 24, 24, [](int, int r, int c) { return ShieldMaskPixel(r, c); });
  BuildSet(LetterImages, 52, 6, 6, [](int f, int r, int c) {
    return GlyphPixel(static_cast<std::uint8_t>(kLetterColour + f), r, c);
  });
  BuildSet(DigitImages, 20, 6, 6, [](int f, int r, int c) {
    return GlyphPixel(static_cast<std::uint8_t>(kDigitColour + f), r, c);
  });
}

std::string ReadLetters(const std::uint8_t* frame, int x, int y, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int px = x + 6 * i;
    // Samples each cell's top-left pixel, which GlyphPixel leaves opaque; 152 reads as C. Past the
    // right edge it counts as blank instead of wrapping into the next row.
    const std::uint8_t colour = px < 320 ? frame[y * 320 + px] : 0;
    if (colour >= kLetterColour && colour < kLetterColour + 26) {
      text += static_cast<char>('A' + colour - kLetterColour);
    } else {
      text += colour == 0 ? ' ' : '?';
    }
  }
  return text;
}

HL_Options DuelRun::Options() {
  HL_Options options;
  options.events = ScriptEvents(script);
  options.frameMicroseconds = frameMicroseconds;
  options.frames = 50000;  // a script without Esc stops here
  options.stateFile = stateFile;
  options.onFrame = [this](std::uint32_t frame) {
    seen.push_back(Players);
    clocks.push_back(RoundClock);
    ticks.push_back(PC_Ticks());
    hashes.push_back(HL_HashFrame(PC_VideoMemory()));
    if (keep.contains(frame)) {
      frames[frame].assign(PC_VideoMemory(), PC_VideoMemory() + kScreenBytes);
    }
    // Runs last, so the hook already finds this frame's records in place.
    if (onFrame) onFrame(frame);
  };
  return options;
}

std::function<void()> DuelRun::Match() const {
  return [this] {
    MATCH_FillOneThirdTable();
    FillTestWeapons();
    VGA_Init();
    if (pictures) LoadTestPictures();
    MATCH_Reset();
    // Follows the reset so that its changes aren't overwritten by it.
    if (setup) setup();
    MATCH_Run();
  };
}

std::uint16_t RandomCopy::Next(std::uint16_t n) {
  seed = seed * 134775813U + 1U;
  // Scales the seed to 0 through n - 1, or 0 when n is 0: seed 134775814 with n = 100 gives 3.
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

int DrawsBetween(std::uint32_t from, std::uint32_t to, int limit) {
  RandomCopy r{from};
  for (int k = 0; k <= limit; ++k) {
    // Compared before stepping, so equal seeds give 0 draws; the argument of Next doesn't affect
    // the seed.
    if (r.seed == to) return k;
    r.Next(1);
  }
  return -1;
}
