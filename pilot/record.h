// The computer pilots' records, shared by their units.
#pragma once

#include <array>
#include <cstdint>

#include "pilot/hands.h"
#include "pilot/levels.h"
#include "pilot/random.h"
#include "pilot/sight.h"

struct Pilot {
  bool flies = false;
  std::uint8_t index = 0;  // the player it flies
  const PilotLevel* level = &kPilotLevelTable[0];
  PilotRandom random;
  Hands hands;
  // The front end: the screen it acts on, the keys it still has to type
  // there, and when it saw a finished match.
  Screen screen = Screen::StartUp;
  std::uint8_t screenPlayer = 0;
  std::array<EMU_Key, 24> taps{};
  std::uint8_t tapCount = 0;
  std::uint8_t tapNext = 0;
  std::uint8_t tapFrames = 0;   // frames the current key has been down, then up
  std::uint8_t lookFrames = 0;  // frames still to look before typing
  bool finishSeen = false;
  std::uint32_t finishTicks = 0;
  // The duel: its pause now, and when it draws the next.
  std::uint8_t pause = 0;
  std::uint32_t pauseUntil = 0;
  // Its own moves of the last frames (a pilot knows which keys it held
  // without looking), the aim it settled on, and what it plans.
  std::array<std::int8_t, kSightHistory> movedX{};
  std::array<std::int8_t, kSightHistory> movedY{};
  std::int16_t aimOffset = 0;      // its aim error, in rows
  bool aimDrawn = false;           // an aim error has been drawn
  std::int16_t aimTargetY = 0;     // the other ship's row when it was drawn
  std::uint32_t aimSince = 0;      // the frame it was drawn or last found to strike
  std::uint8_t aimDamage = 0;      // the other ship's shield and hull then
  std::int8_t dodging = 0;         // -1 up, 1 down, 0 not dodging
  std::uint8_t missileStage = 0;   // 0 idle, 1 armed, 2 fired
  std::uint8_t missileFrames = 0;  // frames in the current stage
};

extern std::array<Pilot, 2> Pilots;

// The frame seen `ago` frames before the last (0: the last written), or the
// oldest kept.
const Sight& PILOT_SightAgo(std::uint32_t ago);

// The front end and the match: decide what the pilot's hands want now.
void PILOT_FrontEnd(Pilot& pilot, const Sight& now);
void PILOT_Fly(Pilot& pilot);
