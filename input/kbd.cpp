/*
 * Keeps a table of held keys, fed by the keyboard interrupt, and separately reads key strokes from
 * the platform's queue. KBD_Install saves the vector and shift flags that KBD_Remove puts back, so
 * the calls go in pairs; a second install in a row would save KBD_Handler itself.
 */
#include "input/kbd.h"

#include "platform/pc.h"

std::array<std::atomic<std::uint8_t>, 129> KeyState{};
std::uint8_t SavedShiftFlags = 0;
std::uint8_t PendingScan = 0;

namespace {
PC_KeyHandler SavedKeyboardVector = nullptr;
}  // namespace

void KBD_ResetState() {
  for (auto& entry : KeyState) entry.store(0, std::memory_order_relaxed);
  SavedShiftFlags = 0;
  SavedKeyboardVector = nullptr;
  PendingScan = 0;
}

void KBD_Install() {
  SavedShiftFlags = PC_GetShiftFlags();
  // Cleared before the handler goes in, so no key from an earlier session still counts as held.
  for (auto& entry : KeyState) entry.store(0, std::memory_order_relaxed);
  SavedKeyboardVector = PC_GetKeyVector();
  PC_SetKeyVector(KBD_Handler);
}

void KBD_Remove() {
  PC_SetKeyVector(SavedKeyboardVector);
  PC_SetShiftFlags(SavedShiftFlags);
}

bool KBD_Installed() { return PC_GetKeyVector() == KBD_Handler; }

// The platform has read the byte from the keyboard controller, acknowledged
// it and will signal the end of the interrupt; the byte is consumed here.
void KBD_Handler(std::uint8_t code) { KBD_ApplyCode(code); }

void KBD_ApplyCode(std::uint8_t code) {
  // A release is the press code plus 128: 30 sets entry 30, 158 clears it. Code 128 itself counts
  // as a press, hence 129 entries.
  if (code <= 128) {
    KeyState[code].store(1, std::memory_order_relaxed);
  } else {
    KeyState[code - 128].store(0, std::memory_order_relaxed);
  }
}

std::uint8_t KBD_ReadScan() {
  if (!PC_KeyStrokeWaiting()) return 0;
  return static_cast<std::uint8_t>(PC_ReadKeyStroke() >> 8);
}

bool KBD_KeyWaiting() { return PendingScan != 0 || PC_KeyStrokeWaiting(); }

std::uint8_t KBD_ReadChar() {
  if (PendingScan != 0) {
    const std::uint8_t scan = PendingScan;
    PendingScan = 0;
    return scan;
  }
  const std::uint16_t stroke = PC_ReadKeyStroke();
  const auto character = static_cast<std::uint8_t>(stroke & 0xFF);
  // A stroke of 0x3B00 returns 0 now and 0x3B on the next call.
  if (character == 0) PendingScan = static_cast<std::uint8_t>(stroke >> 8);
  return character;
}
