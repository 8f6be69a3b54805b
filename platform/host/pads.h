// Game controllers as keys of the PC keyboard: a controller types what the
// keys at the same place would, so the program cannot tell the two apart.
// During a match (the program's keyboard routine installed) the controller
// in the first slot flies the first pilot and the one in the second slot the
// second pilot, with that pilot's keys; at the menus either one gives the
// cursor keys, Enter and Esc, and a held control repeats as a held key does.
// A backend turns its controllers' buttons and axes into the controls below;
// the keys go through the key sources (key_sources.h). Only backends include
// this header; its calls come from the thread that reads the host's input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/emu/keyboard.h"

// The controls of a controller with the common layout, by place.
enum class HOST_PadControl : std::uint8_t {
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  StickUp,  // the left stick pushed beyond its dead zone
  StickDown,
  StickLeft,
  StickRight,
  South,  // A
  East,   // B
  Back,
  Start,
  RightShoulder,
  RightTrigger,  // pulled beyond its dead zone
};
constexpr std::size_t kHOST_PadControls = 14;
constexpr std::size_t kHOST_Pads = 2;  // the two pilots

// What each control types; make 0: nothing.
struct HOST_PadRow {
  HOST_PadControl control;
  EMU_Key firstPilot;   // in a match, on the first slot's controller
  EMU_Key secondPilot;  // in a match, on the second slot's controller
  EMU_Key menus;        // outside a match, on either
};

namespace pad_keys {
constexpr EMU_Key kNone{0, false, 0};
constexpr EMU_Key kUp = EMU_NamedKey("Up");  // the grey cursor keys
constexpr EMU_Key kDown = EMU_NamedKey("Down");
constexpr EMU_Key kLeft = EMU_NamedKey("Left");
constexpr EMU_Key kRight = EMU_NamedKey("Right");
constexpr EMU_Key kW = EMU_NamedKey("W");
constexpr EMU_Key kS = EMU_NamedKey("S");
constexpr EMU_Key kA = EMU_NamedKey("A");
constexpr EMU_Key kD = EMU_NamedKey("D");
constexpr EMU_Key kX = EMU_NamedKey("X");
constexpr EMU_Key kCtrl = EMU_NamedKey("LCtrl");
constexpr EMU_Key kAlt = EMU_NamedKey("LAlt");
constexpr EMU_Key kRShift = EMU_NamedKey("RShift");
constexpr EMU_Key kEnter = EMU_NamedKey("Enter");
constexpr EMU_Key kEsc = EMU_NamedKey("Esc");
}  // namespace pad_keys

// The first pilot steers with the cursor keys, fires with Ctrl and launches
// the missile with Right Shift held; the second steers with W S A D, fires
// with Alt and drops flares with X held.
constexpr std::array<HOST_PadRow, kHOST_PadControls> kHOST_PadKeys = [] {
  using PC = HOST_PadControl;
  using namespace pad_keys;
  return std::array<HOST_PadRow, kHOST_PadControls>{{
      {PC::DpadUp, kUp, kW, kUp},
      {PC::DpadDown, kDown, kS, kDown},
      {PC::DpadLeft, kLeft, kA, kLeft},
      {PC::DpadRight, kRight, kD, kRight},
      {PC::StickUp, kUp, kW, kUp},
      {PC::StickDown, kDown, kS, kDown},
      {PC::StickLeft, kLeft, kA, kLeft},
      {PC::StickRight, kRight, kD, kRight},
      {PC::South, kCtrl, kAlt, kEnter},
      {PC::East, kNone, kNone, kEsc},
      {PC::Back, kEsc, kEsc, kEsc},
      {PC::Start, kNone, kNone, kEnter},
      {PC::RightShoulder, kRShift, kX, kNone},
      {PC::RightTrigger, kRShift, kX, kNone},
  }};
}();

// The key the control types: in a match for the pilot of the slot (0 or 1),
// outside one at the menus; nothing where it types none.
std::optional<EMU_Key> HOST_PadKey(HOST_PadControl control, std::size_t slot, bool match);

// The dead zone of sticks and triggers: a push (0 to 32767 towards the
// control's side) presses the control from a quarter of the range on and
// lets it go below three sixteenths, so a push that rests at the edge does
// not flutter.
constexpr std::int32_t kHOST_PushPress = 8192;
constexpr std::int32_t kHOST_PushRelease = 6144;
bool HOST_PushHeld(std::int32_t push, bool held);

// The typematic repeat at the menus: the newest control pressed on a
// controller repeats its key after 500 ms, then every 100 ms, until it is
// let go.
constexpr std::uint64_t kHOST_RepeatDelayMs = 500;
constexpr std::uint64_t kHOST_RepeatIntervalMs = 100;

// The control of the controller in the slot went down or up at nowMs (a
// host clock in milliseconds).
void HOST_PadInput(std::size_t slot, HOST_PadControl control, bool down, std::uint64_t nowMs);
// A stick's or trigger's push towards the control's side: *held follows it
// through the dead zone, and a change reaches the PC when the controller has
// a slot. One waiting for a slot keeps its pushes, so that one held when it
// takes the slot does nothing until it is let go.
void HOST_PadPush(std::optional<std::size_t> slot, HOST_PadControl control, std::int32_t push,
                  bool* held, std::uint64_t nowMs);
// The controller left the slot: every key it held is let go.
void HOST_PadDetach(std::size_t slot);
// While blocked (the host paused) no control reaches the PC. Blocking lets
// go of every key the controllers hold.
void HOST_PadsBlock(bool blocked);
// Sends the repeats due at nowMs; returns when the next one is due.
std::optional<std::uint64_t> HOST_PadsTick(std::uint64_t nowMs);
// When the keyboard changes hands (a match starts or ends), every key the
// controllers hold is let go, and a control held across the change stays
// without effect until it is let go and pressed again: a button held from a
// menu into the match does not fire, nor does one held from the match give
// Enter at the title menu. HOST_PadInput and HOST_PadsTick look for the
// change themselves; a backend may also call this as often as it reads.
void HOST_PadsFollowOwner();
// No controller, nothing held (the machine's power-on state).
void HOST_ResetPads();
