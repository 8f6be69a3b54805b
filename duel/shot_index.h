// The other side's active shots, indexed for the shot-on-shot test of one
// turn's pass, so that a shot is compared only with the enemy shots that can
// lie under it.
#pragma once

#include <cstdint>

#include "duel/player.h"

constexpr std::uint16_t kNoShot = 256;

// Indexes the shots of o that are active now. The index stays right while
// shots of o only end: an ended shot stays in it and is passed over.
void HIT_IndexShots(const Player& o);
// The lowest slot of o whose shot is active and lies under s by
// HIT_ShotOnShot, or kNoShot: the slot a pass over all 256 slots in index
// order would find first.
std::uint16_t HIT_FirstShotUnder(const Shot& s, const Player& o);
