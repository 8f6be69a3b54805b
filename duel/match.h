// One whole match, its per-frame update and its drawing.
#pragma once

#include <cstdint>

#include "duel/player.h"

void MATCH_Run();
void MATCH_Update();
void MATCH_Draw();
void MATCH_DrawShield(std::int16_t x, std::int16_t y);
void MATCH_DestroyShip(Player& victim);

bool HIT_PointInBox(std::uint16_t bx, std::uint16_t by, std::uint16_t px, std::uint16_t py);
bool HIT_ShipStruck(const Player& ship, std::uint16_t bx, std::uint16_t by);
bool HIT_ShotOnShot(const Shot& s, const Shot& t);
bool FLARES_AllGone(const Player& player);
