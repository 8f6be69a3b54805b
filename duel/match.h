// One whole match, its per-frame update and its drawing.
#pragma once

#include <array>
#include <cstdint>

#include "duel/player.h"

// The frame loop's own state, kept program-wide rather than in locals of the
// loop, so that the records at a frame boundary hold all that the following
// frames depend on (a host may save them and load them back).
struct MatchLoop {
  std::uint32_t lastStep = 0;  // tick count at the last clock step
  bool decided = false;        // the timeout has been decided
  bool running = false;        // from the loop's start until it is left
};
extern MatchLoop MatchLoopState;

void MATCH_Run();
void MATCH_Update();
// P's shots in P's turn (P is Players[index], O the other): against O's
// shots, against O's ship, and onwards.
void MATCH_MoveShots(Player& p, Player& o, std::uint8_t index);
// Starts the debris at the victim's place; MatchResult is the caller's.
void MATCH_DestroyShip(Player& victim);
void MATCH_Draw();
void MATCH_DrawShield(std::int16_t x, std::int16_t y);

// Entry i = i div 3, for the shield shimmer's brightness. Zero until
// MATCH_FillOneThirdTable, which start-up calls first of all.
extern std::array<std::uint16_t, 513> OneThirdTable;
void MATCH_FillOneThirdTable();
