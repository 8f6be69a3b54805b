// The window's controllers (platform/sdl/pads.cpp) driven through SDL's
// virtual controllers, in the process: the bytes they send to a keyboard
// routine in a match, the BIOS key strokes they give at the menus, and how
// they come, go and share keys with the keyboard. The test's clock is its
// own, so the typematic repeat is checked to the millisecond.
#include <SDL.h>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/emu/key_sources.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/host/pads.h"
#include "platform/sdl/pads.h"
#include "tests/pads/pad_script.h"

namespace {
constexpr std::uint16_t kProduct = 0x7474;  // with the vendor 0x5344: the test's controllers alone
constexpr std::size_t kTestPads = 5;

// Global because RecordByte is handed over as a plain function and cannot carry the fixture with
// it. SetUp empties it, so bytes sent while one test is torn down do not reach the next.
std::vector<std::uint8_t> received;
void RecordByte(std::uint8_t code) { received.push_back(code); }

using Bytes = std::vector<std::uint8_t>;

// What a test does with a controller: a button or an axis set to a value.
struct Move {
  // Decides whether which and value are read as an axis or as a button.
  bool axis = false;
  int which = 0;
  int value = 0;  // buttons 1 or 0; axes in SDL's raw range
};
Move ButtonMove(SDL_GameControllerButton button, bool down) {
  return {false, button, down ? 1 : 0};
}
Move AxisMove(SDL_GameControllerAxis axis, int value) { return {true, axis, value}; }
// A trigger's raw axis runs over the whole range, at rest at its minimum.
int TriggerRaw(int pull) { return pull * 2 - 32768; }

// Drives the pads as the window's loop would: Do changes a virtual controller, and Pump lets the
// window code read it and handle its events. The result is taken from received when a key vector
// is set, as in a match, or from the BIOS key strokes when none is, as at the menus. Tests start
// without a vector and switch by setting one.
class Controllers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A controller plugged into the machine running the tests stays out.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "0x5344/0x7474");
    // Runs once for the whole suite, after the hint, because SDL has to know which devices to
    // ignore before controllers are looked for.
    WINDOW_StartPads();
  }

  void SetUp() override {
    EMU_Reset(kDefaultFreeMemory);
    HOST_ResetPads();
    received.clear();
  }

  void TearDown() override {
    // Detach passes over pads that are not attached, so this cleans up after any test, including
    // one that stopped halfway. The block and the key vector are undone as well, since both
    // outlive the fixture object.
    for (std::size_t pad = 0; pad < kTestPads; ++pad) Detach(pad);
    Pump();
    WINDOW_BlockPads(false);
    PC_SetKeyVector(nullptr);
  }

  // Attaches test controller `pad` (0 to 4), "Test pad N" with N = pad + 1.
  void Attach(std::size_t pad) {
    names[pad] = "Test pad " + std::to_string(pad + 1);
    joysticks[pad] = AttachVirtualPad(names[pad].c_str(), kProduct);
    // Leaves this function only; the calling test goes on after such a failure.
    ASSERT_NE(joysticks[pad], nullptr) << SDL_GetError();
    // The pump lets the window code notice the new controller and give it a pilot. The order of
    // Attach calls therefore decides who flies first.
    Pump();
  }

  void Detach(std::size_t pad) {
    if (joysticks[pad] == nullptr) return;
    DetachVirtualPad(joysticks[pad]);
    joysticks[pad] = nullptr;
    Pump();
  }

  // Only sets the virtual state. SDL passes it on at its next update, so moves made before one
  // Pump are seen together.
  void Do(std::size_t pad, Move move) {
    if (move.axis) {
      SDL_JoystickSetVirtualAxis(joysticks[pad], move.which, static_cast<Sint16>(move.value));
    } else {
      SDL_JoystickSetVirtualButton(joysticks[pad], move.which, static_cast<Uint8>(move.value));
    }
  }

  // The controllers read at the test's clock, ms later than before, and
  // their events handled as the window's loop handles them.
  void Pump(std::uint64_t ms = 10) {
    // Time moves on only here, which is what makes the repeat checks exact. The pads are read
    // before the queue is drained, so events raised by that reading are handled at the same time
    // value.
    now += ms;
    WINDOW_ReadPads(now);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) WINDOW_HandlePadEvent(event, now);
  }

  // Does the moves on the controller, then reads it.
  void Moves(std::size_t pad, const std::vector<Move>& moves) {
    for (const Move& move : moves) Do(pad, move);
    Pump();
  }

  static Bytes TakeBytes() {
    Bytes bytes;
    // The swap leaves received empty, so each check sees just what was sent since the previous
    // one.
    bytes.swap(received);
    return bytes;
  }

  static std::vector<std::uint16_t> TakeStrokes() {
    std::vector<std::uint16_t> strokes;
    // Takes strokes until there are none left. The loop tests whether a stroke is present and not
    // its value.
    while (const std::optional<std::uint16_t> stroke = EMU_TakeKeyStroke()) {
      strokes.push_back(*stroke);
    }
    return strokes;
  }

  // The lines written to standard output while the action runs.
  static std::string Output(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }

  int PlayerIndex(std::size_t pad) const { return SDL_JoystickGetPlayerIndex(joysticks[pad]); }

  // WINDOW_StartPads runs once for the suite, so the window code lives through all of its tests
  // and must not see the time go back.
  static inline std::uint64_t now = 1000;  // a clock, so it goes on from test to test
  // Null marks a pad that is not attached; Detach relies on it.
  std::array<SDL_Joystick*, kTestPads> joysticks{};
  std::array<std::string, kTestPads> names;
};

// A control pressed and let go: the bytes sent for each, for both pilots.
struct MatchRow {
  const char* what;
  std::vector<Move> press;
  std::vector<Move> release;
  Bytes first[2];  // first pilot: bytes of the press, of the release
  Bytes second[2];
};

TEST_F(Controllers, InAMatchEachPilotSendsItsOwnKeys) {
  const auto b = ButtonMove;
  const auto a = AxisMove;
  // A press sends the key's make code and a release the same code with 0x80 added, so 0x48 is
  // followed by 0xC8. The first pilot's cursor keys are grey keys and have 0xE0 before both. The
  // stick counts from 8192 but not at 8000, and a trigger pulled to 4000 of 32767 does not count.
  const MatchRow rows[] = {
      {"d-pad up",
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, false)},
       {{0xE0, 0x48}, {0xE0, 0xC8}},
       {{0x11}, {0x91}}},
      {"d-pad down",
       {b(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false)},
       {{0xE0, 0x50}, {0xE0, 0xD0}},
       {{0x1F}, {0x9F}}},
      {"d-pad left",
       {b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)},
       {{0xE0, 0x4B}, {0xE0, 0xCB}},
       {{0x1E}, {0x9E}}},
      {"d-pad right",
       {b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)},
       {{0xE0, 0x4D}, {0xE0, 0xCD}},
       {{0x20}, {0xA0}}},
      {"d-pad diagonal",
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, true), b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, false), b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)},
       {{0xE0, 0x48, 0xE0, 0x4B}, {0xE0, 0xC8, 0xE0, 0xCB}},
       {{0x11, 0x1E}, {0x91, 0x9E}}},
      {"stick up",
       {a(SDL_CONTROLLER_AXIS_LEFTY, -32768)},
       {a(SDL_CONTROLLER_AXIS_LEFTY, 0)},
       {{0xE0, 0x48}, {0xE0, 0xC8}},
       {{0x11}, {0x91}}},
      {"stick down",
       {a(SDL_CONTROLLER_AXIS_LEFTY, 32767)},
       {a(SDL_CONTROLLER_AXIS_LEFTY, 0)},
       {{0xE0, 0x50}, {0xE0, 0xD0}},
       {{0x1F}, {0x9F}}},
      {"stick left",
       {a(SDL_CONTROLLER_AXIS_LEFTX, -20000)},
       {a(SDL_CONTROLLER_AXIS_LEFTX, 0)},
       {{0xE0, 0x4B}, {0xE0, 0xCB}},
       {{0x1E}, {0x9E}}},
      {"stick right, just past the dead zone",
       {a(SDL_CONTROLLER_AXIS_LEFTX, 8192)},
       {a(SDL_CONTROLLER_AXIS_LEFTX, 6000)},
       {{0xE0, 0x4D}, {0xE0, 0xCD}},
       {{0x20}, {0xA0}}},
      {"stick right, within the dead zone",
       {a(SDL_CONTROLLER_AXIS_LEFTX, 8000)},
       {a(SDL_CONTROLLER_AXIS_LEFTX, 0)},
       {{}, {}},
       {{}, {}}},
      {"stick diagonal",
       {a(SDL_CONTROLLER_AXIS_LEFTX, 30000), a(SDL_CONTROLLER_AXIS_LEFTY, 30000)},
       {a(SDL_CONTROLLER_AXIS_LEFTX, 0), a(SDL_CONTROLLER_AXIS_LEFTY, 0)},
       {{0xE0, 0x4D, 0xE0, 0x50}, {0xE0, 0xCD, 0xE0, 0xD0}},
       {{0x20, 0x1F}, {0xA0, 0x9F}}},
      {"A",
       {b(SDL_CONTROLLER_BUTTON_A, true)},
       {b(SDL_CONTROLLER_BUTTON_A, false)},
       {{0x1D}, {0x9D}},
       {{0x38}, {0xB8}}},
      {"right shoulder",
       {b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true)},
       {b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false)},
       {{0x36}, {0xB6}},
       {{0x2D}, {0xAD}}},
      {"right trigger",
       {a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(32767))},
       {a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(0))},
       {{0x36}, {0xB6}},
       {{0x2D}, {0xAD}}},
      {"right trigger, touched",
       {a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(4000))},
       {a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(0))},
       {{}, {}},
       {{}, {}}},
      {"Back",
       {b(SDL_CONTROLLER_BUTTON_BACK, true)},
       {b(SDL_CONTROLLER_BUTTON_BACK, false)},
       {{0x01}, {0x81}},
       {{0x01}, {0x81}}},
      {"B and Start",
       {b(SDL_CONTROLLER_BUTTON_B, true), b(SDL_CONTROLLER_BUTTON_START, true)},
       {b(SDL_CONTROLLER_BUTTON_B, false), b(SDL_CONTROLLER_BUTTON_START, false)},
       {{}, {}},
       {{}, {}}},
  };
  Attach(0);
  Attach(1);
  // Set after both controllers are attached and before a control is touched, so the rows start in
  // match mode with nothing held.
  PC_SetKeyVector(RecordByte);
  for (const MatchRow& row : rows) {
    for (std::size_t pad = 0; pad < 2; ++pad) {
      const Bytes* expected = pad == 0 ? row.first : row.second;
      // Each row releases what it pressed before the other pad is tried, so the byte lists do not
      // mix.
      Moves(pad, row.press);
      EXPECT_EQ(TakeBytes(), expected[0]) << row.what << ", pressed on controller " << pad + 1;
      Moves(pad, row.release);
      EXPECT_EQ(TakeBytes(), expected[1]) << row.what << ", let go on controller " << pad + 1;
    }
  }
}

// The missile: Right Shift held, then fire.
TEST_F(Controllers, TheShoulderHeldThenAFiresTheSecondary) {
  Attach(0);
  Attach(1);
  PC_SetKeyVector(RecordByte);
  for (std::size_t pad = 0; pad < 2; ++pad) {
    Moves(pad, {ButtonMove(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true)});
    Moves(pad, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
    Moves(pad, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
    Moves(pad, {ButtonMove(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false)});
  }
  // The first pilot's four bytes come first, then the second's. The shoulder's key stays down
  // around fire: 0x36 goes down, 0x1D down and up, and then 0xB6 lets go.
  EXPECT_EQ(TakeBytes(), (Bytes{0x36, 0x1D, 0x9D, 0xB6, 0x2D, 0x38, 0xB8, 0xAD}));
}

TEST_F(Controllers, AtTheMenusEitherControllerTypesCursorKeysEnterAndEsc) {
  struct MenuRow {
    const char* what;
    std::vector<Move> press;
    std::vector<Move> release;
    std::vector<std::uint16_t> strokes;
  };
  const auto b = ButtonMove;
  const auto a = AxisMove;
  // A stroke has the scan code in its high byte and the character in its low one: 0x1C0D is Enter,
  // 0x011B is Esc, and the cursor keys have no character. Shoulder and trigger type nothing here.
  const MenuRow rows[] = {
      {"d-pad up",
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_UP, false)},
       {0x4800}},
      {"d-pad down",
       {b(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false)},
       {0x5000}},
      {"d-pad left",
       {b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)},
       {0x4B00}},
      {"d-pad right",
       {b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true)},
       {b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)},
       {0x4D00}},
      {"stick up",
       {a(SDL_CONTROLLER_AXIS_LEFTY, -32768)},
       {a(SDL_CONTROLLER_AXIS_LEFTY, 0)},
       {0x4800}},
      {"stick right",
       {a(SDL_CONTROLLER_AXIS_LEFTX, 32767)},
       {a(SDL_CONTROLLER_AXIS_LEFTX, 0)},
       {0x4D00}},
      {"A", {b(SDL_CONTROLLER_BUTTON_A, true)}, {b(SDL_CONTROLLER_BUTTON_A, false)}, {0x1C0D}},
      {"Start",
       {b(SDL_CONTROLLER_BUTTON_START, true)},
       {b(SDL_CONTROLLER_BUTTON_START, false)},
       {0x1C0D}},
      {"B", {b(SDL_CONTROLLER_BUTTON_B, true)}, {b(SDL_CONTROLLER_BUTTON_B, false)}, {0x011B}},
      {"Back",
       {b(SDL_CONTROLLER_BUTTON_BACK, true)},
       {b(SDL_CONTROLLER_BUTTON_BACK, false)},
       {0x011B}},
      {"right shoulder and trigger",
       {b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true),
        a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(32767))},
       {b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false),
        a(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(0))},
       {}},
  };
  Attach(0);
  Attach(1);
  for (const MenuRow& row : rows) {
    for (std::size_t pad = 0; pad < 2; ++pad) {
      // Press and release are 10 ms apart, far short of the repeat delay, so a row gives one
      // stroke. The release adds none, and both controllers type the same.
      Moves(pad, row.press);
      Moves(pad, row.release);
      EXPECT_EQ(TakeStrokes(), row.strokes) << row.what << " on controller " << pad + 1;
    }
  }
}

TEST_F(Controllers, AHeldControlRepeatsAtTheMenusOnly) {
  Attach(0);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)});
  // Moves has already pumped, so this is the time at which the press was read. The one stroke
  // found at 499 ms is the press itself.
  const std::uint64_t pressed = now;
  Pump(499);
  EXPECT_EQ(TakeStrokes().size(), 1U) << "no repeat before 500 ms";
  // Moves the clock by the one millisecond still missing to 500.
  Pump(pressed + 500 - now);
  EXPECT_EQ(TakeStrokes().size(), 1U) << "the first repeat at 500 ms";
  for (int i = 0; i < 9; ++i) Pump(50);  // to 950 ms: repeats at 600, 700, 800, 900
  EXPECT_EQ(TakeStrokes(), (std::vector<std::uint16_t>(4, 0x5000)));
  // A newer control repeats instead; letting it go ends the repeat, as
  // on a keyboard, although the first is still down.
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
  // Three strokes follow: the press of Up, its first repeat after 500 ms and the next 100 ms
  // later. Down adds none, although it is still held.
  Pump(500);
  Pump(100);
  EXPECT_EQ(TakeStrokes(), (std::vector<std::uint16_t>{0x4800, 0x4800, 0x4800}));
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
  Pump(1000);
  EXPECT_TRUE(TakeStrokes().empty());
  // Let go before the key vector is set, so that no held control is carried into the match part
  // below.
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false)});

  PC_SetKeyVector(RecordByte);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  // Two seconds are well past the menu's repeat delay, so a repeat in the match would show as
  // further 0x1D bytes.
  Pump(2000);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D, 0x9D})) << "a held key in a match sends one make";
}

TEST_F(Controllers, AControllerThatGoesLetsGoOfItsKeys) {
  Attach(0);
  Attach(1);
  PC_SetKeyVector(RecordByte);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true),
            ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
  Moves(1, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D, 0xE0, 0x48, 0x38}));
  // Both keys are still held when the controller goes. Their breaks have to be sent for it, since
  // no release will come from a device that is gone; otherwise the game would see them held for
  // good.
  EXPECT_EQ(Output([this] { Detach(0); }), "controller disconnected: Test pad 1\n");
  EXPECT_EQ(TakeBytes(), (Bytes{0x9D, 0xE0, 0xC8}));
  // The second pilot's fire was not in the breaks above and goes up only now, with its own
  // controller.
  Moves(1, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
  EXPECT_EQ(TakeBytes(), (Bytes{0xB8})) << "the other pilot's keys are its own";
}

// A key held by the keyboard and a controller goes up with the last of them.
TEST_F(Controllers, KeyboardAndControllerHoldOneKey) {
  const EMU_Key up{0x48, true, 0};
  Attach(0);
  PC_SetKeyVector(RecordByte);
  // Both orders of letting go are tried. In each, the second holder's press sends no second make
  // and the first release sends no break.
  for (const bool keyboardLast : {true, false}) {
    EMU_SourceKey(EMU_KeySource::Keyboard, up, true);
    Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
    EXPECT_EQ(TakeBytes(), (Bytes{0xE0, 0x48})) << "one make";
    if (keyboardLast) {
      Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
      EXPECT_TRUE(TakeBytes().empty()) << "the keyboard still holds the key";
      EMU_SourceKey(EMU_KeySource::Keyboard, up, false);
    } else {
      EMU_SourceKey(EMU_KeySource::Keyboard, up, false);
      EXPECT_TRUE(TakeBytes().empty()) << "the controller still holds the key";
      Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
    }
    EXPECT_EQ(TakeBytes(), (Bytes{0xE0, 0xC8})) << "the break with the last";
  }
}

TEST_F(Controllers, AThirdWaitsForAFreeSlot) {
  EXPECT_EQ(Output([this] {
              Attach(0);
              Attach(1);
              Attach(2);
            }),
            "controller connected: Test pad 1, first pilot\n"
            "controller connected: Test pad 2, second pilot\n"
            "controller connected: Test pad 3, no free pilot\n");
  EXPECT_EQ(PlayerIndex(0), 0);
  EXPECT_EQ(PlayerIndex(1), 1);
  EXPECT_EQ(PlayerIndex(2), -1);
  PC_SetKeyVector(RecordByte);
  // The pad is attached but has no pilot, so neither the make nor the break may be sent.
  Moves(2, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  Moves(2, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
  EXPECT_TRUE(TakeBytes().empty()) << "the third is ignored";

  // The waiting controller gets the slot of the one that left, here the first pilot's, and does so
  // without being attached again. The second pilot keeps its place.
  EXPECT_EQ(Output([this] { Detach(0); }),
            "controller disconnected: Test pad 1\n"
            "controller takes over: Test pad 3, first pilot\n");
  EXPECT_EQ(PlayerIndex(2), 0);
  Moves(2, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  Moves(2, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D, 0x9D})) << "now the first pilot's fire";

  // With no one waiting, the next one connected takes the lowest free slot.
  EXPECT_EQ(Output([this] {
              // Both slots become free, the first pilot's before the second's. The new controller
              // has to take slot 0, whichever was given up last.
              Detach(2);
              Detach(1);
              Attach(3);
            }),
            "controller disconnected: Test pad 3\n"
            "controller disconnected: Test pad 2\n"
            "controller connected: Test pad 4, first pilot\n");
  EXPECT_EQ(PlayerIndex(3), 0);
}

// A control held when the keyboard changes hands goes up and stays without
// effect until it is pressed again.
TEST_F(Controllers, AControlHeldAcrossTheStartOrEndOfAMatchIsLetGo) {
  Attach(0);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  EXPECT_EQ(TakeStrokes(), (std::vector<std::uint16_t>{0x1C0D}));
  PC_SetKeyVector(RecordByte);  // the match starts
  Pump();
  // The menu's Enter has make code 0x1C, so its break is 0x9C. Fire would be 0x1D: what goes up is
  // the key that was pressed, not the one the control stands for in a match.
  EXPECT_EQ(TakeBytes(), (Bytes{0x9C})) << "Enter goes up, to the match's routine";
  Pump(1000);
  // The key went up when the match began, so the real release has nothing left to send. The
  // control works again from its next press.
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false)});
  EXPECT_TRUE(TakeBytes().empty());
  Moves(0,
        {ButtonMove(SDL_CONTROLLER_BUTTON_A, true), ButtonMove(SDL_CONTROLLER_BUTTON_BACK, true)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D, 0x01}));

  PC_SetKeyVector(nullptr);  // Esc ended the match
  // A and Back are still held as the vector goes. A second passes, long enough for a repeat to
  // show, and neither control may type anything.
  Pump(1000);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false),
            ButtonMove(SDL_CONTROLLER_BUTTON_BACK, false)});
  EXPECT_TRUE(TakeStrokes().empty()) << "no Enter, no Esc, no repeat at the title menu";
}

TEST_F(Controllers, NothingReachesThePausedGame) {
  Attach(0);
  PC_SetKeyVector(RecordByte);
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  WINDOW_BlockPads(true);
  // Fire was down before the block and is let go, while Up is pressed during it and never reaches
  // the game. The check covers the bytes from before the pause as well.
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D, 0x9D})) << "the pause lets go of fire; Up is not sent";
  WINDOW_BlockPads(false);
  // Both controls are still held when the block is lifted. Reading them again must not count as a
  // new press.
  Pump();
  EXPECT_TRUE(TakeBytes().empty()) << "what was held through the pause stays up";
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, false),
            ButtonMove(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
  // Letting go and pressing again makes fire work as before. The check below also covers the
  // releases above it, which send no break because both keys are already up.
  Moves(0, {ButtonMove(SDL_CONTROLLER_BUTTON_A, true)});
  EXPECT_EQ(TakeBytes(), (Bytes{0x1D}));
}
}  // namespace
