// A pilot's hands: the keys it holds, by role, through its own key source.
#pragma once

#include <array>
#include <cstdint>

#include "platform/emu/key_sources.h"

// What a pilot can hold: its player's five keys (the key map's entries 0 to
// 4), the fixed missile and countermeasure keys, Esc, and one key of a name
// or a menu at a time.
enum class Hand : std::uint8_t { Up, Down, Left, Right, Fire, Missile, Flare, Esc, Typed };
constexpr std::size_t kHands = 9;

struct Hands {
  EMU_KeySource source = EMU_KeySource::FirstComputer;
  std::array<bool, kHands> wanted{};  // what the pilot decides this frame
  std::array<bool, kHands> held{};    // what its source holds
  EMU_Key typed{};                    // the key the Typed hand holds
  std::array<std::uint8_t, 5> map{};  // the player's up, down, left, right, fire
};

inline bool& PILOT_Want(Hands& hands, Hand hand) {
  return hands.wanted[static_cast<std::size_t>(hand)];
}
inline bool PILOT_Holds(const Hands& hands, Hand hand) {
  return hands.held[static_cast<std::size_t>(hand)];
}
// Presses what is wanted and not held, lets go of what is held and not
// wanted. A new typed key lets go of the one before.
void PILOT_Press(Hands& hands);
void PILOT_LetGoAll(Hands& hands);
