// The emulated PC's keyboard: key bytes arriving at the keyboard controller,
// the keyboard vector, and the BIOS keyboard routine with its queue of key
// strokes (bios_keyboard.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/keys.h"
#include "platform/pc.h"

// A key as a keyboard sends it: its set-1 make code, whether it is a grey key
// (sent with the 0xE0 prefix), and, for the BIOS, the character the host
// layout gives the key unshifted (0: use the US layout).
struct EMU_Key {
  std::uint8_t make = 0;
  bool grey = false;
  char layoutChar = 0;
};
// The key of that name in the key table, with the US layout; a name no key
// has does not compile.
consteval EMU_Key EMU_NamedKey(std::string_view name) {
  const PcKey& key = *KEYS_ByName(name);
  return {key.make, key.grey, 0};
}
// Sends the make (down) or break (up) bytes of the key to the installed
// keyboard vector, one byte at a time, as interrupts would deliver them.
void EMU_KeyEvent(EMU_Key key, bool down);
// Sends one raw byte to the installed vector.
void EMU_KeyByte(std::uint8_t code);
// True while the vector is the BIOS routine (no program handler installed).
bool EMU_BiosOwnsKeyboard();
// Takes the next key stroke of the BIOS queue, if there is one.
std::optional<std::uint16_t> EMU_TakeKeyStroke();
bool EMU_KeyStrokeQueued();
// Called when a key stroke has been queued, after the keyboard routine has
// run and let go of the keyboard's lock (so it may ask the queue): a host
// whose program waits on another thread wakes it.
void EMU_SetKeyStrokeNotifier(void (*notify)());
// Called with each key EMU_KeyEvent sends, right after its bytes and under
// the keyboard's lock, so that keys from several threads come in the order
// the program saw them (a replay's recorder); it must not call the keyboard.
// nullptr for none; power-on keeps it.
void EMU_SetKeyListener(void (*listener)(EMU_Key key, bool down));
// The keyboard at power-on: no shift flag, an empty queue, the BIOS routine
// as the vector.
void EMU_ResetKeyboard();
