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
#include "platform/headless/run.h"
#include "platform/headless/script.h"
#include "platform/pc.h"
#include "tests/support.h"

struct MachineRun {
  std::string script;
  std::uint32_t frames = 100000;  // a guard against a screen that never ends
  std::uint32_t memory = HL_DefaultMemory();
  std::function<void(std::uint32_t frame)> onFrame;
};

// Runs body with a frame buffer and no stars; returns the exit status: 0
// when the body returned, 1 after FatalError, kExitStopped when the frame
// guard ended it.
inline int RunScreen(const MachineRun& run, const std::function<void()>& body) {
  HL_Options options;
  std::string error;
  const auto events = HL_ParseScript(run.script, &error);
  EXPECT_TRUE(events.has_value()) << error;
  if (events) options.events = *events;
  options.frames = run.frames;
  options.memory = run.memory;
  options.onFrame = run.onFrame;
  return RunOnMachine(
      [&body] {
        VGA_Init();
        body();
      },
      options);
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
