// The PC keyboard fed by several sources: what goes out when they press,
// repeat and let go of the same key, and the dead zone of sticks and
// triggers.
#include "platform/emu/key_sources.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "base/scancodes.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/host/pads.h"
#include "tests/key_bytes.h"

namespace {
constexpr EMU_Key kUp{0x48, true, 0};
constexpr EMU_Key kKeypad8{0x48, false, 0};  // the same make code without the prefix
constexpr auto kKeyboard = EMU_KeySource::Keyboard;
constexpr auto kPad = EMU_KeySource::FirstPad;
constexpr auto kOtherPad = EMU_KeySource::SecondPad;

class KeySources : public KeyBytesTest {};

TEST_F(KeySources, AKeyGoesUpWithTheLastSourceAndTheLastHold) {
  EXPECT_TRUE(EMU_SourceKey(kPad, kUp, true));
  EXPECT_FALSE(EMU_SourceKey(kPad, kUp, true));  // the d-pad and the stick
  EXPECT_FALSE(EMU_SourceKey(kKeyboard, kUp, true));
  EXPECT_FALSE(EMU_SourceKey(kPad, kUp, false));
  EXPECT_FALSE(EMU_SourceKey(kKeyboard, kUp, false));
  EXPECT_TRUE(EMU_SourceKey(kPad, kUp, false));
  EXPECT_FALSE(EMU_SourceKey(kPad, kUp, false)) << "a key not held cannot be let go";
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
}

TEST_F(KeySources, GreyAndPlainKeysAreTwoKeys) {
  EMU_SourceKey(kKeyboard, kKeypad8, true);
  EMU_SourceKey(kPad, kUp, true);
  EMU_SourceKey(kKeyboard, kKeypad8, false);
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0x48, 0xE0, 0x48, 0xC8}));
}

TEST_F(KeySources, ReleasingASourceLetsGoOfAllItsHoldsAndNoOtherSources) {
  EMU_SourceKey(kPad, kUp, true);
  EMU_SourceKey(kPad, kUp, true);
  EMU_SourceKey(kPad, EMU_Key{kScanCtrl, false, 0}, true);
  EMU_SourceKey(kOtherPad, EMU_Key{kScanAlt, false, 0}, true);
  TakeBytes();
  EMU_SourceReleaseAll(kPad);
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0x9D, 0xE0, 0xC8}));
  EXPECT_FALSE(EMU_SourceHolds(kPad, kUp));
  EXPECT_TRUE(EMU_SourceHolds(kOtherPad, EMU_Key{kScanAlt, false, 0}));
}

// One key, one rhythm: the repeats of the source that pressed it first,
// then of the one that holds it after that one let go.
TEST_F(KeySources, OnlyTheSourceThatSentTheMakeRepeats) {
  EMU_SourceKey(kPad, kUp, true);
  EMU_SourceKey(kKeyboard, kUp, true);
  TakeBytes();
  EXPECT_FALSE(EMU_SourceRepeat(kKeyboard, kUp));
  EXPECT_TRUE(EMU_SourceRepeat(kPad, kUp));
  EMU_SourceKey(kPad, kUp, false);
  EXPECT_FALSE(EMU_SourceRepeat(kPad, kUp));
  EXPECT_TRUE(EMU_SourceRepeat(kKeyboard, kUp));
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0x48}));
}

// A backend whose controller vanishes without its buttons coming up first.
TEST_F(KeySources, AControllerThatLeavesItsSlotLetsGoOfWhatItHeld) {
  HOST_PadInput(0, HOST_PadControl::South, true, 0);
  HOST_PadInput(0, HOST_PadControl::StickUp, true, 0);
  HOST_PadInput(1, HOST_PadControl::South, true, 0);
  HOST_PadDetach(0);
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0x1D, 0xE0, 0x48, 0x38, 0x9D, 0xE0, 0xC8}));
  HOST_PadInput(0, HOST_PadControl::South, true, 0);
  EXPECT_EQ(TakeBytes(), (std::vector<std::uint8_t>{0x1D})) << "the slot starts afresh";
}

TEST(PadPush, TheDeadZonePressesFromAQuarterAndLetsGoBelowThreeSixteenths) {
  struct Case {
    std::int32_t push;
    bool held;
    bool expected;
  };
  const Case cases[] = {
      {0, false, false},    {8191, false, false},  {8192, false, true},
      {32767, false, true}, {8191, true, true},    {6144, true, true},
      {6143, true, false},  {-32768, true, false}, {-32768, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HOST_PushHeld(c.push, c.held), c.expected) << c.push << (c.held ? " held" : "");
  }
}
}  // namespace

// The window's input thread and the program's thread (a computer pilot)
// press the same key at once: every make is followed by its break, whole
// (no prefix of one key between the bytes of another), and nothing stays
// held.
TEST_F(KeySources, TwoThreadsPressingTheSameKeyKeepItsBytesWhole) {
  constexpr int kPresses = 20000;
  const auto press = [](EMU_KeySource source) {
    for (int i = 0; i < kPresses; ++i) {
      EMU_SourceKey(source, kUp, true);
      EMU_SourceKey(source, kUp, false);
    }
  };
  std::thread keyboard(press, kKeyboard);
  std::thread pilot(press, EMU_KeySource::SecondComputer);
  keyboard.join();
  pilot.join();
  const std::vector<std::uint8_t> bytes = TakeBytes();
  ASSERT_EQ(bytes.size() % 4, 0U);
  ASSERT_GE(bytes.size(), 4U);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    ASSERT_EQ(bytes[i], 0xE0);
    ASSERT_EQ(bytes[i + 1], 0x48) << "at byte " << i;
    ASSERT_EQ(bytes[i + 2], 0xE0);
    ASSERT_EQ(bytes[i + 3], 0xC8) << "at byte " << i;
  }
  EXPECT_FALSE(EMU_SourceHolds(kKeyboard, kUp));
  EXPECT_FALSE(EMU_SourceHolds(EMU_KeySource::SecondComputer, kUp));
  EXPECT_TRUE(EMU_SourceKey(kPad, kUp, true)) << "the key is up: a new press goes out";
}
