// One PC keyboard fed by several hosts' inputs at once: the host keyboard
// and the game controllers. Each source holds PC keys; a key is down while
// any source holds it, so its make goes out when the first source presses
// it and its break only when the last one lets go. Only backends and the
// computer pilot include this header. The host's input thread and the
// program's thread (the computer pilots, at frame boundaries) may both call
// it: one lock keeps the counts, and it is held while the key's bytes go
// out, so the bytes of two sources never interleave.
#pragma once

#include <cstdint>

#include "platform/emu/keyboard.h"

// The computer sources are the computer pilots of the first and the second
// player; the online ones the two players of an online run, on both
// machines alike (each machine's own keyboard and controllers go to its
// player's source).
enum class EMU_KeySource : std::uint8_t {
  Keyboard,
  FirstPad,
  SecondPad,
  FirstComputer,
  SecondComputer,
  FirstOnline,
  SecondOnline
};
constexpr std::size_t kEMU_KeySources = 7;

// Presses (down) or lets go of the key for the source; a source may hold a
// key more than once (two of its controls on one key) and then lets go as
// often. Sends the key's bytes (EMU_KeyEvent) when the key as a whole goes
// down or up, and returns whether it did. Letting go of a key the source
// does not hold does nothing.
bool EMU_SourceKey(EMU_KeySource source, EMU_Key key, bool down);
// A typematic repeat: the key's make again. Only the source whose press
// sent the make repeats, so a key held by two sources repeats in one
// rhythm; when it lets go, the next source still holding the key takes
// over. Returns whether the make went out.
bool EMU_SourceRepeat(EMU_KeySource source, EMU_Key key);
// Lets go of every key the source holds.
void EMU_SourceReleaseAll(EMU_KeySource source);
bool EMU_SourceHolds(EMU_KeySource source, EMU_Key key);
// No source holds any key; nothing is sent (the machine's power-on state).
void EMU_ResetKeySources();
