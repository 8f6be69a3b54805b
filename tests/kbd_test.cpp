/*
 * Checks the two ways a program reads the keyboard: the KeyState table, filled while the KBD
 * handler is installed, and the queue of BIOS strokes used otherwise. Each test runs its body
 * inside RunProgram, feeds raw bytes, named keys or a timed script into the emulated keyboard, and
 * reads back the result. Installing the handler diverts keys from the queue, and removing it
 * brings back the earlier queue and shift flags, so install and remove must come in pairs.
 */
#include "input/kbd.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/emu/keyboard.h"
#include "platform/emu/script.h"
#include "platform/headless/run.h"
#include "tests/support.h"

namespace {
// The lookup result is dereferenced unchecked, so the name must be one the key table knows.
EMU_Key Key(const char* name) { return *EMU_KeyByName(name); }

void Tap(const char* name) {
  EMU_KeyEvent(Key(name), true);
  EMU_KeyEvent(Key(name), false);
}

// Lists entries equal to 1 in ascending order, so expected lists must be sorted too, whatever
// order the keys were pressed in.
std::vector<std::uint8_t> Held() {
  std::vector<std::uint8_t> held;
  for (std::size_t i = 0; i < KeyState.size(); ++i) {
    if (KeyState[i] == 1) held.push_back(static_cast<std::uint8_t>(i));
  }
  return held;
}

struct ByteCase {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> held;
};

// A byte above 0x80 clears the entry 0x80 below it: 0x9D clears 0x1D, and the prefix 0xE0 clears
// 0x60. Up to and including 0x80, a byte sets its own entry.
TEST(KeyState, FollowsMakeAndBreakBytesWithoutKnowingPrefixes) {
  const ByteCase cases[] = {
      {{0x1D}, {0x1D}},
      {{0x1D, 0x9D}, {}},
      {{0xE0, 0x1D}, {0x1D}},              // right Ctrl sets the same entry as left
      {{0x1D, 0xE0, 0x9D}, {}},            // and its break clears it
      {{0xE0, 0x48, 0x4B}, {0x48, 0x4B}},  // grey Up and keypad Left
      {{0x80}, {0x80}},                    // 0x80 sets entry 128
      {{0x00}, {0x00}},
      {{0x7A, 0xFA}, {}},  // the controller's acknowledge clears entry 0x7A
      {{0x60, 0xE0}, {}},  // a prefix byte clears entry 0x60
      {{0x38, 0x1D, 0xB8}, {0x1D}},
  };
  RunProgram({}, [&] {
    for (const ByteCase& c : cases) {
      // Installing afresh empties KeyState, so no case inherits keys from the one before.
      KBD_Install();
      for (const std::uint8_t b : c.bytes) EMU_KeyByte(b);
      EXPECT_EQ(Held(), c.held);
      KBD_Remove();
    }
  });
}

TEST(KeyState, InstallClearsAndRemoveRestoresTheBiosState) {
  RunProgram({}, [] {
    EMU_KeyEvent(Key("LShift"), true);  // held before the match
    Tap("A");                           // queued before the match
    // Taken while Shift is down, so the later comparison is with flags that are not at rest.
    const std::uint8_t flags = PC_GetShiftFlags();
    KBD_Install();
    EXPECT_TRUE(KBD_Installed());
    EXPECT_TRUE(Held().empty());  // a held key reads released until sent again
    EMU_KeyEvent(Key("LShift"), false);
    Tap("CapsLock");
    Tap("B");  // never reaches the queue
    EXPECT_EQ(Held(), std::vector<std::uint8_t>{});
    KBD_Remove();
    EXPECT_FALSE(KBD_Installed());
    // Shift was let go and CapsLock tapped in between, yet the flags read as they did before the
    // install.
    EXPECT_EQ(PC_GetShiftFlags(), flags);
    EXPECT_EQ(KBD_ReadChar(), 'A');
    EXPECT_FALSE(KBD_KeyWaiting());
  });
}

// A stroke holds the scan code in its high byte and the character in its low byte: 0x1E61 is key
// 0x1E with 'a'.
struct StrokeCase {
  const char* script;  // typed through the BIOS routine
  std::vector<std::uint16_t> strokes;
};

// CapsLock affects letters but not digits, and Shift reverses it. Keys without a character give a
// low byte of 0. Digits typed on the keypad under Alt form one character code, 65 or 0x41, with no
// scan code.
TEST(BiosKeyboard, GivesStrokesAsTheKeyboardServiceReturnsThem) {
  const StrokeCase cases[] = {
      {"0 tap A", {0x1E61}},
      {"0 type Hi!", {0x2348, 0x1769, 0x0221}},
      {"0 tap CapsLock\n0 tap Q\n0 tap 1", {0x1051, 0x0231}},
      {"0 tap CapsLock\n0 down LShift\n0 tap Q\n0 up LShift", {0x1071}},
      {"0 down RCtrl\n0 tap C\n0 up RCtrl", {0x2E03}},
      {"0 down LAlt\n0 tap C\n0 up LAlt", {0x2E00}},
      {"0 tap Enter\n0 tap Esc\n0 tap Backspace\n0 tap Space\n0 tap Tab",
       {0x1C0D, 0x011B, 0x0E08, 0x3920, 0x0F09}},
      {"0 tap Up\n0 tap KP8\n0 tap Down\n0 tap Left\n0 tap Right",
       {0x4800, 0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"0 tap NumLock\n0 tap KP8\n0 tap Up", {0x4838, 0x4800}},
      {"0 tap F1\n0 down RShift\n0 tap F1\n0 up RShift", {0x3B00, 0x5400}},
      {"0 tap KPEnter\n0 tap KPDivide", {0x1C0D, 0x352F}},
      {"0 down LAlt\n0 tap KP6\n0 tap KP5\n0 up LAlt", {0x0041}},  // Alt + keypad: scan 0
      {"0 tap LShift\n0 tap LCtrl\n0 tap RAlt", {}},
  };
  for (const StrokeCase& c : cases) {
    HL_Options options;
    options.events = ScriptEvents(c.script);
    RunProgram(options, [&] {
      std::vector<std::uint16_t> strokes;
      while (PC_KeyStrokeWaiting()) strokes.push_back(PC_ReadKeyStroke());
      EXPECT_EQ(strokes, c.strokes) << c.script;
    });
  }
}

TEST(BiosKeyboard, QueueHoldsFifteenStrokesAndDropsTheRest) {
  RunProgram({}, [] {
    for (int i = 0; i < 20; ++i) Tap("Z");
    // Counts Z strokes until the first read that returns something else, here the 0 of an empty
    // queue.
    int strokes = 0;
    while (KBD_ReadScan() == 0x2C) ++strokes;
    EXPECT_EQ(strokes, 15);
    EXPECT_EQ(KBD_ReadScan(), 0);  // empty: no wait
    Tap("X");
    EXPECT_EQ(KBD_ReadScan(), 0x2D);  // room again
  });
}

TEST(KeyReads, CursorKeyGivesZeroThenItsScanCode) {
  RunProgram({}, [] {
    Tap("Up");
    Tap("Down");
    Tap("Left");
    Tap("Right");
    Tap("G");
    const std::vector<std::uint8_t> expected = {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D, 'g'};
    for (const std::uint8_t e : expected) {
      // Also checked between the 0 and the scan code: a cursor key is one stroke but takes two
      // reads, and the second half counts as waiting.
      ASSERT_TRUE(KBD_KeyWaiting());
      EXPECT_EQ(KBD_ReadChar(), e);
    }
    EXPECT_FALSE(KBD_KeyWaiting());
  });
}

TEST(KeyReads, ScanCodeZeroReadsLikeNoKey) {
  RunProgram({}, [] {
    EMU_KeyEvent(Key("LAlt"), true);
    Tap("KP1");
    // Letting go of Alt completes the code typed on the keypad and queues the stroke 0x0001.
    EMU_KeyEvent(Key("LAlt"), false);
    EXPECT_TRUE(PC_KeyStrokeWaiting());
    EXPECT_EQ(KBD_ReadScan(), 0);
    EXPECT_FALSE(PC_KeyStrokeWaiting());  // removed all the same
  });
}
}  // namespace
