// The second player's countermeasure flares.
#pragma once

#include "duel/player.h"

// None of the player's 50 flares lies inside the screen (0 < x < 320 and
// 0 < y < 200).
bool FLARES_AllGone(const Player& player);
