// The two controller slots: which controls are down, which key each one
// pressed, and the typematic repeat of each controller at the menus.
#include "platform/host/pads.h"

#include <algorithm>

#include "platform/emu/framed.h"

namespace {
static_assert([] {
  for (std::size_t i = 0; i < kHOST_PadKeys.size(); ++i) {
    if (static_cast<std::size_t>(kHOST_PadKeys[i].control) != i) return false;
  }
  return true;
}());

struct PadSlot {
  std::array<bool, kHOST_PadControls> down{};
  // The key each control pressed, kept for its release: the mapping it was
  // pressed under may no longer be the one in force.
  std::array<std::optional<EMU_Key>, kHOST_PadControls> pressed{};
  std::optional<EMU_Key> repeating;
  std::uint64_t repeatAt = 0;
};

struct Pads {
  std::array<PadSlot, kHOST_Pads> slots{};
  bool match = false;  // the mapping in force: the program's routine has the keyboard
  bool blocked = false;
};
Pads pads;

EMU_KeySource SourceOf(std::size_t slot) {
  return slot == 0 ? EMU_KeySource::FirstPad : EMU_KeySource::SecondPad;
}

bool SameKey(EMU_Key a, EMU_Key b) { return a.make == b.make && a.grey == b.grey; }

// Lets go of every key of the slot; the controls keep their state, so one
// still down does nothing until it comes up.
void ReleaseSlot(std::size_t slot) {
  PadSlot& pad = pads.slots[slot];
  pad.pressed.fill(std::nullopt);
  pad.repeating.reset();
  EMU_HostReleaseAll(SourceOf(slot));
}

void ReleaseAll() {
  for (std::size_t slot = 0; slot < kHOST_Pads; ++slot) ReleaseSlot(slot);
}

void Press(std::size_t slot, HOST_PadControl control, std::uint64_t nowMs) {
  const std::optional<EMU_Key> key = HOST_PadKey(control, slot, pads.match);
  if (!key) return;
  PadSlot& pad = pads.slots[slot];
  pad.pressed[static_cast<std::size_t>(control)] = key;
  EMU_HostKey(SourceOf(slot), *key, true);
  if (pads.match) return;  // in a match a held key needs no repeats: its flag stays set
  pad.repeating = key;
  pad.repeatAt = nowMs + kHOST_RepeatDelayMs;
}

void Release(std::size_t slot, HOST_PadControl control) {
  PadSlot& pad = pads.slots[slot];
  std::optional<EMU_Key>& pressed = pad.pressed[static_cast<std::size_t>(control)];
  if (!pressed) return;
  const EMU_Key key = *pressed;
  pressed.reset();
  EMU_HostKey(SourceOf(slot), key, false);
  // A key still held through another control (the d-pad and the stick)
  // goes on repeating. The slot's own record says so: the key sources may
  // not have had its queued events yet.
  const bool stillHeld =
      std::any_of(pad.pressed.begin(), pad.pressed.end(),
                  [&key](const std::optional<EMU_Key>& p) { return p && SameKey(*p, key); });
  if (pad.repeating && SameKey(*pad.repeating, key) && !stillHeld) {
    pad.repeating.reset();
  }
}
}  // namespace

std::optional<EMU_Key> HOST_PadKey(HOST_PadControl control, std::size_t slot, bool match) {
  const HOST_PadRow& row = kHOST_PadKeys[static_cast<std::size_t>(control)];
  const EMU_Key key = !match ? row.menus : slot == 0 ? row.firstPilot : row.secondPilot;
  if (key.make == 0) return std::nullopt;
  return key;
}

bool HOST_PushHeld(std::int32_t push, bool held) {
  return push >= (held ? kHOST_PushRelease : kHOST_PushPress);
}

void HOST_PadPush(std::optional<std::size_t> slot, HOST_PadControl control, std::int32_t push,
                  bool* held, std::uint64_t nowMs) {
  const bool now = HOST_PushHeld(push, *held);
  if (now == *held) return;
  *held = now;
  if (slot) HOST_PadInput(*slot, control, now, nowMs);
}

void HOST_PadInput(std::size_t slot, HOST_PadControl control, bool down, std::uint64_t nowMs) {
  if (slot >= kHOST_Pads) return;
  HOST_PadsFollowOwner();
  bool& state = pads.slots[slot].down[static_cast<std::size_t>(control)];
  if (state == down) return;
  state = down;
  if (!down) {
    Release(slot, control);
  } else if (!pads.blocked) {
    Press(slot, control, nowMs);
  }
}

void HOST_PadDetach(std::size_t slot) {
  if (slot >= kHOST_Pads) return;
  ReleaseSlot(slot);
  pads.slots[slot].down.fill(false);
}

void HOST_PadsBlock(bool blocked) {
  if (blocked && !pads.blocked) ReleaseAll();
  pads.blocked = blocked;
}

std::optional<std::uint64_t> HOST_PadsTick(std::uint64_t nowMs) {
  HOST_PadsFollowOwner();
  std::optional<std::uint64_t> next;
  for (std::size_t slot = 0; slot < kHOST_Pads; ++slot) {
    PadSlot& pad = pads.slots[slot];
    if (!pad.repeating) continue;
    if (nowMs >= pad.repeatAt) {
      EMU_HostRepeat(SourceOf(slot), *pad.repeating);
      // A host that was held up sends one repeat, not a burst.
      pad.repeatAt += kHOST_RepeatIntervalMs;
      if (pad.repeatAt <= nowMs) pad.repeatAt = nowMs + kHOST_RepeatIntervalMs;
    }
    if (!next || pad.repeatAt < *next) next = pad.repeatAt;
  }
  return next;
}

void HOST_PadsFollowOwner() {
  const bool match = !EMU_BiosOwnsKeyboard();
  if (match == pads.match) return;
  ReleaseAll();
  pads.match = match;
}

void HOST_ResetPads() { pads = Pads{}; }
