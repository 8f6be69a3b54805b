// The steps of one player's turn that the hit tests carry out; P is the
// player whose turn it is, O the other, index P's place in Players.
#pragma once

#include <cstdint>

#include "duel/player.h"

// P's flares against O's missile.
void MATCH_CatchMissile(Player& p, Player& o);
// The flight of P's flares, or else of P's missile, which may destroy O.
void MATCH_Fly(Player& p, Player& o, std::uint8_t index);
// P's shots: against O's shots, against O's ship, and onwards.
void MATCH_MoveShots(Player& p, Player& o, std::uint8_t index);
