// The frame-locked host core: the host's keys wait for a frame boundary and
// go in there, what went in reads back as a runner script that sends the
// same bytes, and the clock's step per frame at each pace.
#include "platform/emu/framed.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/keys.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/replay.h"
#include "platform/emu/script.h"
#include "platform/emu/scripted.h"
#include "platform/host/pace.h"
#include "platform/host/pads.h"
#include "tests/key_bytes.h"

namespace {
constexpr EMU_Key kUp{0x48, true, 0};
constexpr EMU_Key kA{0x1E, false, 0};
constexpr auto kKeyboard = EMU_KeySource::Keyboard;
constexpr auto kPad = EMU_KeySource::FirstPad;

class Framed : public KeyBytesTest {
 protected:
  void SetUp() override {
    KeyBytesTest::SetUp();
    writer.text = &script;
    options.delivered = [this](const EMU_DeliveredKey& key) {
      EMU_ReplayAddKey(&writer, key.frame, key.down, key.key);
    };
    options.stepped = [this](std::uint32_t, std::uint64_t step) { steps.push_back(step); };
    EMU_FramedStart(&options);
  }
  void TearDown() override {
    EMU_FramedEnd();
    KeyBytesTest::TearDown();
  }
  EMU_FramedOptions options;
  EMU_ReplayWriter writer;  // the delivered keys as script lines
  std::string script;
  std::vector<std::uint64_t> steps;
};

// Keys from the keyboard and a controller wait in the queue and go in, in
// their order, at the boundary; the record of them, played as a script,
// sends the same bytes.
TEST_F(Framed, KeysGoInAtTheFrameBoundaryAndReplayAsAScript) {
  EMU_HostKey(kKeyboard, kA, true);
  HOST_PadInput(0, HOST_PadControl::DpadUp, true, 0);  // Up at the menus
  EMU_HostRepeat(kKeyboard, kA);
  EXPECT_TRUE(EMU_HostKeysQueued());
  EXPECT_TRUE(TakeBytes().empty());

  EMU_FramedDeliver(3);
  EXPECT_FALSE(EMU_HostKeysQueued());
  const std::vector<std::uint8_t> first = TakeBytes();
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0x1E, 0xE0, 0x48, 0x1E}));

  // The keyboard's Up adds a hold but no byte; the controller lets go of
  // every key, Up stays down for the keyboard; then the keyboard lets go.
  EMU_HostKey(kKeyboard, kUp, true);
  EMU_HostReleaseAll(kPad);
  EMU_HostKey(kKeyboard, kUp, false);
  EMU_HostKey(kKeyboard, kA, false);
  EMU_FramedDeliver(5);
  const std::vector<std::uint8_t> second = TakeBytes();
  EXPECT_EQ(second, (std::vector<std::uint8_t>{0xE0, 0xC8, 0x9E}));
  EXPECT_EQ(script, "3 down A\n3 down Up\n3 down A\n5 up Up\n5 up A\n");

  std::string error;
  const auto events = EMU_ParseScript(script, &error);
  ASSERT_TRUE(events) << error;
  std::size_t next = 0;
  std::uint64_t step = 0;
  EMU_PlayEvents(*events, &next, 3, &step);
  EXPECT_EQ(TakeBytes(), first);
  EMU_PlayEvents(*events, &next, 5, &step);
  EXPECT_EQ(TakeBytes(), second);
}

// At the menus (the BIOS has the keyboard) a controller's d-pad and stick
// on one key: letting go of one keeps the key repeating before the queue
// has reached the key sources, and the other lets it go.
TEST_F(Framed, AControllersTwoControlsOnOneKeyKeepRepeating) {
  PC_SetKeyVector(nullptr);
  HOST_PadInput(0, HOST_PadControl::DpadUp, true, 0);
  HOST_PadInput(0, HOST_PadControl::StickUp, true, 0);
  HOST_PadInput(0, HOST_PadControl::DpadUp, false, 0);
  HOST_PadsTick(kHOST_RepeatDelayMs);
  EMU_FramedDeliver(1);
  HOST_PadInput(0, HOST_PadControl::StickUp, false, 0);
  EMU_FramedDeliver(2);
  EXPECT_EQ(script, "1 down Up\n1 down Up\n2 up Up\n");
}

TEST_F(Framed, WithoutAFramedRunKeysGoStraightIn) {
  EMU_FramedEnd();
  EMU_HostKey(kKeyboard, kA, true);
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0x1E}));
  EXPECT_FALSE(EMU_HostKeysQueued());
}

// A step of the real time: what passed since the clock's present moment,
// the waits not counted twice.
TEST_F(Framed, ARealTimeStepLeavesOutTheWaits) {
  EMU_FramedStep(1, 5000);  // 5 us: 5035 units
  EXPECT_EQ(EMU_ClockNow(), 5035U);
  EXPECT_EQ(EMU_FramedWait(5035 + 1007000), 5000U + 1000000);  // 1 ms later, on both clocks
  EMU_FramedStep(2, 1005000 + 2000);
  EXPECT_EQ(EMU_ClockNow(), 5035U + 1007000 + 2014);
  EMU_FramedStep(3, 1007000 + 2000);
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{5035, 2014, 2014}));
}

TEST(FramedClock, StepPerFrameAtEachPace) {
  struct Case {
    HOST_PaceMode mode;
    std::uint32_t rate;
    std::uint64_t step;
  };
  const Case cases[] = {
      {HOST_PaceMode::Display, 0, 14367999},  // 800 x 449 dots of 40 units, less one
      {HOST_PaceMode::Rate, 70, 14385713},    // 14,385,714.29 rounded down
      {HOST_PaceMode::Rate, 3, 335666666},    // 335,666,666.67 rounded up
      {HOST_PaceMode::Unlimited, 0, 0},       // each frame's real time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HOST_PaceStep(c.mode, c.rate), c.step) << c.rate;
  }
}

// Every key a host can send reads back from its script name.
TEST(FramedNames, EveryKeyReadsBack) {
  for (std::uint8_t make = 1; make < 0x80; ++make) {
    for (const bool grey : {false, true}) {
      if (grey && KEYS_ByCode(make, true) == nullptr) continue;  // no such key to name
      const std::string name = EMU_KeyName({make, grey, 0});
      const auto key = EMU_KeyByName(name);
      ASSERT_TRUE(key) << name;
      EXPECT_EQ(key->make, make) << name;
      EXPECT_EQ(key->grey, grey) << name;
    }
  }
}
}  // namespace
