// Image-set files of any content: load, draw every frame at several places
// (also across and past the edges), free; nothing may be read or written
// outside the set, its frames and the frame buffer.
#include "fuzz/fuzz_support.h"
#include "gfx/jxv.h"
#include "gfx/vga.h"
#include "platform/pc.h"

namespace {
constexpr std::int16_t kPlaces[][2] = {{0, 0},     {100, 92},   {-3, -3},   {315, 195},
                                       {319, 199}, {-32768, 0}, {0, 32767}, {300, -7}};
constexpr std::uint16_t kSizes[][2] = {{6, 6}, {8, 8}, {16, 16}, {24, 24}, {100, 50}};

void DrawEverything(const ImageSet& set) {
  for (std::uint16_t i = 0; i < 256; ++i) {
    for (const auto& size : kSizes) {
      const std::uint8_t* frame = JXV_Frame(set, i, size[0], size[1]);
      for (const auto& place : kPlaces) {
        SPR_PutSprite(place[0], place[1], frame, size[0], size[1]);
        SPR_PutBlock(place[0], place[1], frame, size[0], size[1]);
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FUZZ_RunWithFile("TEST.JXV", data, size, [] {
    VGA_Init();
    ImageSet set;
    JXV_Load("TEST.JXV", set);
    DrawEverything(set);
    JXV_Free(set);
    DrawEverything(set);  // a freed set draws nothing
    VGA_Done();
    if (PC_MemFree() != 520000) __builtin_trap();  // everything taken was given back
  });
  return 0;
}
