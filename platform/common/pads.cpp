// The two controller slots: which controls are down, which key each one
// pressed, and the typematic repeat of each controller at the menus.
#include "platform/common/pads.h"

#include "platform/common/key_sources.h"

namespace {
static_assert([] {
  for (std::size_t i = 0; i < kPCM_PadKeys.size(); ++i) {
    if (static_cast<std::size_t>(kPCM_PadKeys[i].control) != i) return false;
  }
  return true;
}());

struct PadSlot {
  std::array<bool, kPCM_PadControls> down{};
  // The key each control pressed, kept for its release: the mapping it was
  // pressed under may no longer be the one in force.
  std::array<std::optional<PCM_Key>, kPCM_PadControls> pressed{};
  std::optional<PCM_Key> repeating;
  std::uint64_t repeatAt = 0;
};

struct Pads {
  std::array<PadSlot, kPCM_Pads> slots{};
  bool match = false;  // the mapping in force: the program's routine has the keyboard
  bool blocked = false;
};
Pads pads;

PCM_KeySource SourceOf(std::size_t slot) {
  return slot == 0 ? PCM_KeySource::FirstPad : PCM_KeySource::SecondPad;
}

bool SameKey(PCM_Key a, PCM_Key b) { return a.make == b.make && a.grey == b.grey; }

// Lets go of every key of the slot; the controls keep their state, so one
// still down does nothing until it comes up.
void ReleaseSlot(std::size_t slot) {
  PadSlot& pad = pads.slots[slot];
  pad.pressed.fill(std::nullopt);
  pad.repeating.reset();
  PCM_SourceReleaseAll(SourceOf(slot));
}

void ReleaseAll() {
  for (std::size_t slot = 0; slot < kPCM_Pads; ++slot) ReleaseSlot(slot);
}

void Press(std::size_t slot, PCM_PadControl control, std::uint64_t nowMs) {
  const std::optional<PCM_Key> key = PCM_PadKey(control, slot, pads.match);
  if (!key) return;
  PadSlot& pad = pads.slots[slot];
  pad.pressed[static_cast<std::size_t>(control)] = key;
  PCM_SourceKey(SourceOf(slot), *key, true);
  if (pads.match) return;  // in a match a held key needs no repeats: its flag stays set
  pad.repeating = key;
  pad.repeatAt = nowMs + kPCM_RepeatDelayMs;
}

void Release(std::size_t slot, PCM_PadControl control) {
  PadSlot& pad = pads.slots[slot];
  std::optional<PCM_Key>& pressed = pad.pressed[static_cast<std::size_t>(control)];
  if (!pressed) return;
  const PCM_Key key = *pressed;
  pressed.reset();
  PCM_SourceKey(SourceOf(slot), key, false);
  // A key still held through another control (the d-pad and the stick)
  // goes on repeating.
  if (pad.repeating && SameKey(*pad.repeating, key) && !PCM_SourceHolds(SourceOf(slot), key)) {
    pad.repeating.reset();
  }
}
}  // namespace

std::optional<PCM_Key> PCM_PadKey(PCM_PadControl control, std::size_t slot, bool match) {
  const PCM_PadRow& row = kPCM_PadKeys[static_cast<std::size_t>(control)];
  const PCM_Key key = !match ? row.menus : slot == 0 ? row.firstPilot : row.secondPilot;
  if (key.make == 0) return std::nullopt;
  return key;
}

bool PCM_PushHeld(std::int32_t push, bool held) {
  return push >= (held ? kPCM_PushRelease : kPCM_PushPress);
}

void PCM_PadInput(std::size_t slot, PCM_PadControl control, bool down, std::uint64_t nowMs) {
  if (slot >= kPCM_Pads) return;
  PCM_PadsFollowOwner();
  bool& state = pads.slots[slot].down[static_cast<std::size_t>(control)];
  if (state == down) return;
  state = down;
  if (!down) {
    Release(slot, control);
  } else if (!pads.blocked) {
    Press(slot, control, nowMs);
  }
}

void PCM_PadDetach(std::size_t slot) {
  if (slot >= kPCM_Pads) return;
  ReleaseSlot(slot);
  pads.slots[slot].down.fill(false);
}

void PCM_PadsBlock(bool blocked) {
  if (blocked && !pads.blocked) ReleaseAll();
  pads.blocked = blocked;
}

std::optional<std::uint64_t> PCM_PadsTick(std::uint64_t nowMs) {
  PCM_PadsFollowOwner();
  std::optional<std::uint64_t> next;
  for (std::size_t slot = 0; slot < kPCM_Pads; ++slot) {
    PadSlot& pad = pads.slots[slot];
    if (!pad.repeating) continue;
    if (nowMs >= pad.repeatAt) {
      PCM_SourceRepeat(SourceOf(slot), *pad.repeating);
      // A host that was held up sends one repeat, not a burst.
      pad.repeatAt += kPCM_RepeatIntervalMs;
      if (pad.repeatAt <= nowMs) pad.repeatAt = nowMs + kPCM_RepeatIntervalMs;
    }
    if (!next || pad.repeatAt < *next) next = pad.repeatAt;
  }
  return next;
}

void PCM_PadsFollowOwner() {
  const bool match = !PCM_BiosOwnsKeyboard();
  if (match == pads.match) return;
  ReleaseAll();
  pads.match = match;
}

void PCM_ResetPads() { pads = Pads{}; }
