// The computer pilots: each flies one player as a person at the keyboard
// would. At every frame boundary a pilot looks at what the frame shows (the
// screen, the ships, shots, missile and flares, the status line, the round
// clock), reading the game's records and nothing they hide, and holds its
// player's keys through the PC's key path (a key source of its own), so the
// game cannot tell it from a keyboard. Its random choices come from a
// generator of its own, never from the game's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint8_t kPilotLevels = 3;

struct PILOT_Options {
  std::array<bool, 2> flies{};              // by player index: a computer flies it
  std::array<std::uint8_t, 2> level{2, 2};  // 1 (beatable by anyone) to 3, by player index
  std::uint64_t seed = 1;                   // the pilots' own generator
};

// The hosts' option values: "--computer 1|2|both", "--level N" (both
// pilots) or "--level N,M" (first, second), "--pilot-seed N". Each returns
// false, leaving the options alone, for a value it does not take.
bool PILOT_ParseComputer(std::string_view text, PILOT_Options* options);
bool PILOT_ParseLevel(std::string_view text, PILOT_Options* options);
bool PILOT_ParseSeed(std::string_view text, PILOT_Options* options);
// The options as the hosts print them: "computer 2, level 2, seed 1", or
// "no computer".
std::string PILOT_Describe(const PILOT_Options& options);

// The pilots of the next run, from its first frame; call after EMU_PowerOn
// (which lets go of every key source).
void PILOT_Start(const PILOT_Options& options);
// At every frame boundary, on the program's thread, once the frame has
// been written: each pilot looks at it and holds its keys for the next.
void PILOT_Frame();
// The frames written since PILOT_Start.
std::uint32_t PILOT_Frames();
