// Runs a screen of the front end on a fresh headless machine with a frame
// buffer and keys from a script; stand-in pictures for the image sets.
#pragma once

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "base/random.h"
#include "gfx/jxv.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/emu/script.h"
#include "platform/headless/run.h"
#include "platform/pc.h"
#include "tests/support.h"

// Options for a screen: keys from the script, and a frame guard against a
// screen that never ends (the run then stops with kExitStopped).
inline HL_Options ScreenOptions(const std::string& script = "", std::uint32_t frames = 100000) {
  HL_Options options;
  options.events = ScriptEvents(script);
  options.frames = frames;
  return options;
}

// The body for RunProgram, with a frame buffer and no stars as the screens
// have them.
inline std::function<void()> OnScreen(const std::function<void()>& body) {
  return [body] {
    VGA_Init();
    body();
  };
}

// The pixel at (x, y) of the last presented frame.
inline std::uint8_t ScreenPixel(int x, int y) { return PC_VideoMemory()[y * 320 + x]; }

// Stand-in pictures for a set: every frame a solid square of one colour,
// kFakeColour + frame / group (so letter set 0 is 200, set 1 is 201).
constexpr std::uint8_t kFakeColour = 200;

struct FakeImages {
  std::array<std::array<std::uint8_t, 64>, 3> pictures{};
  // Fills the set with frameCount frames of size by size pixels, in groups.
  void Install(ImageSet& set, std::uint8_t frameCount, std::uint16_t size, std::uint8_t group) {
    for (std::size_t g = 0; g < pictures.size(); ++g) {
      pictures[g].fill(static_cast<std::uint8_t>(kFakeColour + g));
    }
    set = ImageSet{};
    set.frameCount = frameCount;
    set.loaded = frameCount;
    set.width = size;
    set.height = size;
    for (std::uint8_t i = 0; i < frameCount; ++i) set.frames[i] = pictures[i / group % 3].data();
  }
};
