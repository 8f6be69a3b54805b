// The one table of the PC keyboard's keys: every name and every code stands
// for one key, and the script parser and the BIOS read it alike.
#include "base/keys.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/script.h"

namespace {
TEST(KeyTable, EachNameAndEachCodeIsOneKey) {
  std::set<std::string_view> names;
  std::set<std::pair<std::uint8_t, bool>> codes;
  for (const PcKey& k : kPcKeys) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_TRUE(codes.insert({k.make, k.grey}).second) << k.name;
    EXPECT_GT(k.make, 0) << k.name;
    EXPECT_LT(k.make, 0x80) << k.name;  // a make code, not a break code
    EXPECT_EQ(KEYS_ByName(k.name), &k);
    EXPECT_EQ(KEYS_ByCode(k.make, k.grey), &k);
  }
}

// Each printable character, typed by a script and read by the BIOS, comes
// back as itself: the parser picks the key and Shift the BIOS agrees with
// (the main block's keys, not the keypad's). A '.' after it keeps a space
// from being the end of the line.
TEST(KeyTable, TypedCharactersComeBackFromTheBios) {
  EMU_Reset(kDefaultFreeMemory);
  for (char c = ' '; c <= '~'; ++c) {
    const std::string text = (c == '\\' ? std::string("\\\\") : std::string(1, c)) + ".";
    std::string error;
    const auto events = EMU_ParseScript("0 type " + text, &error);
    ASSERT_TRUE(events.has_value()) << c << ": " << error;
    for (const EMU_ScriptEvent& e : *events) {
      EMU_KeyEvent(e.key, e.kind == EMU_ScriptEvent::Kind::Down);
    }
    std::string typed;
    while (const auto stroke = EMU_TakeKeyStroke()) typed += static_cast<char>(*stroke & 0xFF);
    EXPECT_EQ(typed, std::string(1, c) + ".");
  }
  EXPECT_EQ(KEYS_Typing('\t').key, nullptr);  // control characters are typed by name
  EXPECT_EQ(KEYS_Typing('\x7F').key, nullptr);
}

// A host whose program waits on another thread is told of each queued
// stroke once the keyboard is free again, so that it may ask the queue.
TEST(BiosKeyboard, TellsOfEachQueuedStrokeOnceTheKeyboardIsFree) {
  EMU_Reset(kDefaultFreeMemory);
  static int notices = 0;
  static bool strokeSeen = false;
  EMU_SetKeyStrokeNotifier([] {
    ++notices;
    strokeSeen = EMU_KeyStrokeQueued();
  });
  EMU_KeyEvent(EMU_NamedKey("LShift"), true);  // a shift flag, no stroke
  EMU_KeyEvent(EMU_NamedKey("A"), true);
  EMU_KeyEvent(EMU_NamedKey("A"), false);
  EMU_KeyEvent(EMU_NamedKey("LShift"), false);
  EMU_SetKeyStrokeNotifier(nullptr);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(strokeSeen);
  EXPECT_EQ(EMU_TakeKeyStroke(), std::uint16_t{0x1E41});  // Shift + A: 'A'
}
}  // namespace
