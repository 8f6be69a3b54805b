// Program-wide settings and the title menu's labels, kept for one run.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

constexpr std::uint8_t kMenuLast = 5;
constexpr std::uint8_t kMenuExit = 5;

extern std::uint8_t RetraceOption;  // wait for vertical retrace before presenting
extern std::uint8_t TimerOption;    // round clock shown and counted
extern std::uint16_t StarCount;     // background stars asked for
extern std::uint8_t MenuChoice;     // title-menu item chosen last
extern std::array<Text<30>, kMenuLast + 1> MenuItems;
extern std::array<std::uint16_t, 513> OneThirdTable;  // entry i = i div 3

// The settings, the menu's labels and the table back to their values at
// program start.
void SHELL_ResetSettings();
void SHELL_FillOneThirdTable();
// Rebuilds the label of option item 2 or 3 from its flag.
void SHELL_SetOptionLabel(std::uint8_t item);
