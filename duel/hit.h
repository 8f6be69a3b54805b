// The box tests that decide every contact of the duel, and the index of the
// other side's shots that the shot-on-shot test of one turn's pass runs over.
#pragma once

#include <cstdint>
#include <span>

#include "duel/player.h"

// The point lies strictly inside the 8 by 8 box at (bx, by).
bool HIT_PointInBox(std::uint16_t bx, std::uint16_t by, std::uint16_t px, std::uint16_t py);
// One of the four test points of a ship that is not destroyed lies inside
// the 8 by 8 box at (bx, by).
bool HIT_ShipStruck(const Player& ship, std::uint16_t bx, std::uint16_t by);
// The top-left point of s lies strictly inside the 8 by 6 box at t; s is the
// shot of the player whose turn it is.
bool HIT_ShotOnShot(const Shot& s, const Shot& t);

constexpr std::uint16_t kNoShot = 256;

// Indexes the shots of o that are active now. The index stays right while
// shots of o only end: an ended shot stays in it and is passed over.
void HIT_IndexShots(const Player& o);
// The lowest slot of o whose shot is active and lies under s by
// HIT_ShotOnShot, or kNoShot: the slot a pass over all 256 slots in index
// order would find first.
std::uint16_t HIT_FirstShotUnder(const Shot& s, const Player& o);
// The index empty, as at program start.
void HIT_ResetState();
// The index's record as bytes, for a snapshot of the match's records.
std::span<std::uint8_t> HIT_IndexBytes();
