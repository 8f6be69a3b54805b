// Program-wide settings and the title menu's labels, kept for one run.
#pragma once

#include <array>
#include <cstdint>

#include "base/options.h"
#include "base/text.h"

// The title menu's items, in their order in MenuItems; the menu loop carries
// out a choice by its item, never by its label.
enum class MenuItem : std::uint8_t {
  QuickMatch,   // name entry, then a match with the default loadouts
  CustomMatch,  // name entry, both weapon selections, then a match
  Retrace,      // toggles RetraceOption
  Timer,        // toggles TimerOption
  Stars,        // the star count screen
  Exit,         // ends the program
};

constexpr std::uint8_t MenuIndex(MenuItem item) { return static_cast<std::uint8_t>(item); }
constexpr std::uint8_t kMenuLast = MenuIndex(MenuItem::Exit);

// The screen the program shows, and the player a name box or a weapon
// selection serves (0 or 1): what a player sees, kept for the computer
// pilots, which read it to know where they are. The program never reads it.
enum class Screen : std::uint8_t { StartUp, Title, Names, StarCount, Weapons, Match, ShutDown };
extern Screen ScreenShown;
extern std::uint8_t ScreenPlayer;

extern std::uint16_t StarCount;  // background stars asked for
extern std::uint8_t MenuChoice;  // title-menu item chosen last
extern std::array<Text<30>, kMenuLast + 1> MenuItems;

// The settings and the menu's labels back to their values at program start
// (the two options have OPTIONS_ResetState).
void SHELL_ResetSettings();
void SHELL_Show(Screen screen, std::uint8_t player = 0);
// Rebuilds the label of an option item (Retrace or Timer) from its flag.
void SHELL_SetOptionLabel(MenuItem item);
