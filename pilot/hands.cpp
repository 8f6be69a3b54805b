/*
 * Sends a pilot's decisions to its key source as changes only, so a key wanted for ten frames
 * makes one press and one release.
 */
#include "pilot/hands.h"

#include "base/scancodes.h"

namespace {
constexpr std::uint8_t kMissileScan = 0x36;  // Right Shift
constexpr std::uint8_t kFlareScan = 0x2D;    // X

EMU_Key KeyOf(const Hands& hands, std::size_t hand) {
  switch (static_cast<Hand>(hand)) {
    case Hand::Missile: return EMU_Key{kMissileScan};
    case Hand::Flare: return EMU_Key{kFlareScan};
    case Hand::Esc: return EMU_Key{kScanEsc};
    case Hand::Typed: return hands.typed;
    default: return EMU_Key{hands.map[hand]};
  }
}

// The release looks the key up again, so hands.typed must stay unchanged until its key is up.
void Set(Hands& hands, std::size_t hand, bool down) {
  if (hands.held[hand] == down) return;
  EMU_SourceKey(hands.source, KeyOf(hands, hand), down);
  hands.held[hand] = down;
}
}  // namespace

void PILOT_Press(Hands& hands) {
  for (std::size_t hand = 0; hand < kHands; ++hand) Set(hands, hand, hands.wanted[hand]);
}

void PILOT_LetGoAll(Hands& hands) {
  hands.wanted = {};
  PILOT_Press(hands);
}
