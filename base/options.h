// The two program-wide options the title menu toggles, read by the menu
// screens and by the match. They live here, below both, so that the match
// needs nothing of the program shell.
#pragma once

#include <cstdint>

extern std::uint8_t RetraceOption;  // wait for vertical retrace before presenting
extern std::uint8_t TimerOption;    // round clock shown and counted

// Both back to their values at program start: retrace off, timer on.
void OPTIONS_ResetState();
