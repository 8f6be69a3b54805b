// The two sides of the duel and the match-wide values.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

// Holds the state that the duel's code shares: one Player record for each side, the round clock
// and the match result, all program-wide. MATCH_Reset fills the records; MATCH_Run then sets clock
// and result but takes the records as it finds them, so a fresh match needs the reset first.
// Drawing changes the records too, since MATCH_Draw steps the picture counters of missile and
// ship. The members of Player come from PLAYER_FIELDS, so a field is added or moved in that list
// and not in the struct.
struct Shot {
  // Unsigned, so a position left of 0 is held as a large value: 3 - 8 becomes 65531. PutSprite8
  // casts it back to -5 for drawing, while the hit tests compare the large value.
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  // HIT_IndexShots takes in only slots that are nonzero here, and the search tests the flag again,
  // so a shot that ends during a pass drops out without a new index.
  std::uint8_t active = 0;
};

// Signed, unlike Shot, so flares left of or above the screen have negative coordinates. A zeroed
// flare at (0, 0) already counts as gone, because FLARES_AllGone needs both coordinates above 0.
struct Flare {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t dx = 0;
  std::int16_t dy = 0;
};

using KeyMap = std::array<std::uint8_t, 11>;
using ShotSlots = std::array<Shot, 256>;
using FlareSlots = std::array<Flare, 50>;

// The fields of Player in the record's order, as FIELD(type, name, meaning).
// The record, the runner's state lines and the state hash of the golden duels
// are made from this list; the table of player fields in docs/headless.md
// follows it.
// The flags (hasMissile, missileActive, missileArmed, destroyed ...) hold 0
// or 1.
// clang-format off
#define PLAYER_FIELDS(FIELD)                                                                       \
  FIELD(std::uint16_t, flareDampTimer,                                                             \
        "countdown shared by the flares: at 0 a flare's step damps its dy, and it restarts at 20") \
  FIELD(std::uint8_t, flareReady,                                                                  \
        "recomputed each turn: X held, the side carries flares and none is in flight")             \
  FIELD(std::uint8_t, flaresActive, "the 50 flares are in flight")                                 \
  FIELD(std::uint8_t, hasFlares, "the side carries the countermeasure flares (the second player)") \
  FIELD(std::uint8_t, shieldLevel,                                                                 \
        "hits the shield still absorbs before the hull is touched, 0 to 8")                        \
  FIELD(Text<10>, name, "pilot name")                                                              \
  FIELD(std::uint8_t, missileSteerPhase,                                                           \
        "toggles each frame of missile flight; the missile steers when it finds 1")                \
  FIELD(std::uint8_t, missileActive, "the homing missile is in flight")                            \
  FIELD(std::uint8_t, missileAnimCount,                                                            \
        "frames the current missile picture has been shown, 0 to 5")                               \
  FIELD(std::uint8_t, missileImage, "current missile picture in ProjectileImages, 10 to 12")       \
  FIELD(std::uint16_t, missileX, "missile position: left edge of its 8 by 8 picture")              \
  FIELD(std::uint16_t, missileY, "missile position: top edge of its 8 by 8 picture")               \
  FIELD(std::uint8_t, hasMissile, "the side carries the homing missile (the first player)")        \
  FIELD(Text<15>, weaponName, "name of the installed primary weapon")                              \
  FIELD(Text<15>, secondaryName, "name on the status line while the missile is armed")             \
  FIELD(std::uint8_t, missileArmed,                                                                \
        "recomputed each turn: Right Shift held and the side carries the missile")                 \
  FIELD(std::uint16_t, statusX,                                                                    \
        "x of the status texts and blocks: 0 for the first player, 255 for the second")            \
  FIELD(std::uint8_t, destroyed,                                                                   \
        "shot down: ship, shots, missile and flares are no longer moved or drawn")                 \
  FIELD(std::uint8_t, fireDelay,                                                                   \
        "frames between two primary shots, copied from the installed weapon")                      \
  FIELD(std::uint8_t, fireCounter, "frames counted towards the next primary shot")                 \
  FIELD(std::uint16_t, maxX, "steering keeps the ship's x at or below this")                       \
  FIELD(std::uint16_t, minX, "steering keeps the ship's x at or above this")                       \
  FIELD(KeyMap, keys, "scancodes of up, down, left, right and fire, then six that nothing reads")  \
  FIELD(std::uint8_t, hull,                                                                        \
        "hull points, 8 at a reset; the strike that finds 1 destroys the ship")                    \
  FIELD(std::uint16_t, x, "ship position: left edge of its 16 by 16 picture")                      \
  FIELD(std::uint16_t, y, "ship position: top edge of its 16 by 16 picture")                       \
  FIELD(std::int8_t, shotVelocity,                                                                 \
        "pixels per frame the shots move along x, copied from the installed weapon")               \
  FIELD(std::uint8_t, shotImage,                                                                   \
        "picture of the shots in ProjectileImages, copied from the installed weapon")              \
  FIELD(std::uint8_t, shotsInFlight, "number of the shot slots that are active")                   \
  FIELD(ShotSlots, shots, "the shot slots; an inactive one waits at the muzzle")                   \
  FIELD(std::uint8_t, shipFrame, "current ship picture in ShipImages, 0 to 3")                     \
  FIELD(std::uint8_t, shipFrameCount, "frames the current ship picture has been shown, 0 to 20")   \
  FIELD(std::int8_t, muzzleDX, "x offset from the ship to where its shots and its missile start")  \
  FIELD(std::int8_t, muzzleDY, "y offset from the ship to where its shots and its missile start")  \
  FIELD(std::uint8_t, side,                                                                        \
        "0 for the first player, 1 for the second; decides the weapons offered")                   \
  FIELD(FlareSlots, flares, "the countermeasure particles")
// clang-format on

struct Player {
// The braces zero each member, which lets Player{} clear a record. A type with a comma in it would
// be split into two macro arguments, so it needs an alias such as ShotSlots.
#define PLAYER_DECLARE_FIELD(type, name, meaning) type name{};
  PLAYER_FIELDS(PLAYER_DECLARE_FIELD)
#undef PLAYER_DECLARE_FIELD
};

extern std::array<Player, 2> Players;
// Seconds left: MATCH_Run sets 90 and StepClock takes one off after at least 18 ticks. The step
// that finds 0 decides the timeout, so that is the 91st step, after 1638 ticks or more.
extern std::uint16_t RoundClock;
// StepClock stands still once this is not 255. A timeout leaves it at 255, so a lost ship is told
// by the record's destroyed flag.
extern std::uint8_t MatchResult;  // 255 while no ship has been shot down

// Both records zeroed, the round clock at 0, no result, OneThirdTable
// zeroed and no match loop running, as at program start; MATCH_Reset gives
// the records their start of a match.
void MATCH_ResetState();
// The order matters: shots are placed from the ship's position and muzzle offset, so those are set
// first. The first side's slots wait at (50 + 16, 92 + 4) = (66, 96), the second's at (142, 96).
void MATCH_Reset();
// Picture and velocity are kept per player and not per shot, so a new weapon also changes the
// picture of shots already in flight. A number beyond the table changes nothing.
void MATCH_InstallWeapon(Player& player, std::uint8_t weapon);
