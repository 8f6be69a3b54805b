// Image-set files of any content: load, check what was loaded against the
// bytes, draw every frame at several places (also across and past the edges)
// and through every drawing of the program that takes pictures from a set,
// free; nothing may be read or written outside the set, its frames and the
// frame buffer, and every byte taken is given back.
#include <algorithm>
#include <array>
#include <cstring>

#include "duel/debris.h"
#include "duel/match.h"
#include "fuzz/fuzz_support.h"
#include "gfx/jxv.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/headless/run.h"
#include "platform/pc.h"

namespace {
constexpr std::uint32_t kHeader = 1024;
constexpr std::int16_t kPlaces[][2] = {{0, 0},     {100, 92},   {-3, -3},   {315, 195},
                                       {319, 199}, {-32768, 0}, {0, 32767}, {300, -7}};
constexpr std::uint16_t kSizes[][2] = {{6, 6}, {8, 8}, {16, 16}, {24, 24}, {100, 50}};

struct Expected {
  std::uint32_t frameSize = 0;
  std::uint32_t loaded = 0;  // frames the file holds completely
  std::uint32_t tried = 0;   // frames the loader takes memory for
};

// What the loader must make of the bytes, read straight from the header.
Expected Expect(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 10> header{};  // a header cut short reads as zeros
  std::memcpy(header.data(), data, std::min(size, header.size()));
  Expected e;
  const std::uint32_t width = header[6] | header[7] << 8;
  const std::uint32_t height = header[8] | header[9] << 8;
  e.frameSize = width * height;
  if (e.frameSize == 0 || e.frameSize >= 65536) return e;
  const std::uint32_t count = std::min<std::uint32_t>(header[5], kImageSetCapacity);
  const std::size_t complete = size > kHeader ? (size - kHeader) / e.frameSize : 0;
  e.loaded = static_cast<std::uint32_t>(std::min<std::size_t>(count, complete));
  e.tried = std::min(count, e.loaded + 1);
  return e;
}

// Blits read a frame by its size and clip by its place, so every size at
// every place is drawn from the first and the last loaded frame and from
// indices the set does not hold; the other frames add nothing.
void DrawEverything(const ImageSet& set) {
  const std::uint16_t last = set.loaded > 0 ? set.loaded - 1 : 0;
  for (const std::uint16_t i : {std::uint16_t{0}, last, std::uint16_t{set.loaded},
                                std::uint16_t{kImageSetCapacity}, std::uint16_t{255}}) {
    for (const auto& size : kSizes) {
      const std::uint8_t* frame = JXV_Frame(set, i, size[0], size[1]);
      for (const auto& place : kPlaces) {
        SPR_PutSprite(place[0], place[1], frame, size[0], size[1]);
        SPR_PutBlock(place[0], place[1], frame, size[0], size[1]);
      }
    }
  }
}

// The set as every one of the program's sets at once: a match frame with
// shots, missile, status lines, winner text and debris, the shield at the
// edges, and text in every letter and digit set.
void DrawAsTheProgramsSets(const ImageSet& set) {
  for (ImageSet* target :
       {&ShipImages, &ProjectileImages, &ShieldImages, &LetterImages, &DigitImages}) {
    *target = set;
  }
  MATCH_Reset();
  for (const std::uint8_t image : {0, 13, 99, 100, 255}) {
    for (Player& p : Players) {
      p.shotImage = image;
      p.shots[0].active = 1;
      p.shots[1] = {315, 195, 1};
      p.missileActive = 1;
      p.missileArmed = 1;
      p.flareReady = 1;
    }
    MATCH_Draw();
  }
  Players[1].destroyed = 1;
  MATCH_DestroyShip(Players[1]);
  MATCH_Draw();
  for (const auto& place : kPlaces) MATCH_DrawShield(place[0], place[1]);
  for (std::uint8_t letterSet = 0; letterSet < 4; ++letterSet) {
    FONT_DrawText(255, 190, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", letterSet);
  }
  for (std::uint8_t digitSet = 0; digitSet < 11; ++digitSet) {
    NUM_DrawNumber(300, 196, 1234567890, digitSet);
  }
  for (ImageSet* target :
       {&ShipImages, &ProjectileImages, &ShieldImages, &LetterImages, &DigitImages}) {
    *target = ImageSet{};
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Expected expected = Expect(data, size);
  const bool magic = size >= 3 && std::memcmp(data, "JXV", 3) == 0;
  std::uint32_t freeBeforeLoad = 0;
  const int status = FUZZ_RunWithFile("TEST.JXV", data, size, [&] {
    VGA_Init();
    freeBeforeLoad = PC_MemFree();
    ImageSet set;
    const std::uint8_t result = JXV_Load("TEST.JXV", set);
    FUZZ_Check(result == (magic ? 0 : 255));
    FUZZ_Check(set.loaded == (magic ? expected.loaded : 0));
    FUZZ_Check(freeBeforeLoad - PC_MemFree() == set.loaded * expected.frameSize);
    for (std::uint32_t i = 0; i < set.loaded; ++i) {
      const std::uint8_t* bytes = data + kHeader + std::size_t{i} * expected.frameSize;
      FUZZ_Check(std::memcmp(set.frames[i], bytes, expected.frameSize) == 0);
    }
    DrawEverything(set);
    DrawAsTheProgramsSets(set);
    JXV_Free(set);
    FUZZ_Check(PC_MemFree() == freeBeforeLoad);
    DrawEverything(set);  // a freed set draws nothing
    VGA_Done();
    FUZZ_Check(PC_MemFree() == HL_DefaultMemory());
  });
  // The frames that must be taken do not all fit: the loader's own stop.
  const bool outOfMemory = magic && expected.tried * expected.frameSize > freeBeforeLoad;
  FUZZ_Check(status == (outOfMemory ? 1 : 0));
  return 0;
}
