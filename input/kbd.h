// The key-state table kept by the keyboard interrupt during a match, and the
// key reads of the menus and entry boxes through the BIOS queue.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Held flags by set-1 scancode, 0..128. Written by the interrupt routine,
// read by the match; single-byte atomics, never torn.
extern std::array<std::atomic<std::uint8_t>, 129> KeyState;
extern std::uint8_t SavedShiftFlags;
extern std::uint8_t PendingScan;  // scan code of a key whose character was 0

// No key held, no saved flags or vector and no pending scan code, as at
// program start.
void KBD_ResetState();
void KBD_Install();
void KBD_Remove();
bool KBD_Installed();
void KBD_Handler(std::uint8_t code);
void KBD_ApplyCode(std::uint8_t code);
std::uint8_t KBD_ReadScan();
bool KBD_KeyWaiting();
std::uint8_t KBD_ReadChar();
