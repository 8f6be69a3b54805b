/*
 * Holds the front end's settings and menu labels, with start values shared by the initialisers and
 * the reset.
 */
#include "shell/settings.h"

#include <string>

namespace {
constexpr std::uint16_t kStarCountAtStart = 100;
// The labels match the options' start values.
const std::array<Text<30>, kMenuLast + 1> kMenuItemsAtStart = {
    Text<30>("KILL YOUR FRIEND NOW"), Text<30>("CUSTOM WEAPON COMBAT"),
    Text<30>("VERTICAL RETRACE OFF"), Text<30>("TIMER ON"),
    Text<30>("NUMBER OF STARS"),      Text<30>("EXIT"),
};
}  // namespace

Screen ScreenShown = Screen::StartUp;
std::uint8_t ScreenPlayer = 0;
std::uint16_t StarCount = kStarCountAtStart;
std::uint8_t MenuChoice = 0;
std::array<Text<30>, kMenuLast + 1> MenuItems = kMenuItemsAtStart;

// The labels return to RETRACE OFF and TIMER ON whatever the flags hold, so OPTIONS_ResetState has
// to go with this call, as in SHELL_ResetState.
void SHELL_ResetSettings() {
  SHELL_Show(Screen::StartUp);
  StarCount = kStarCountAtStart;
  MenuChoice = 0;
  MenuItems = kMenuItemsAtStart;
}

void SHELL_Show(Screen screen, std::uint8_t player) {
  ScreenShown = screen;
  ScreenPlayer = player;
}

// Any item but Retrace is handled as the timer: passing Stars would put a TIMER label on that
// entry.
void SHELL_SetOptionLabel(MenuItem item) {
  const bool retrace = item == MenuItem::Retrace;
  const bool on = (retrace ? RetraceOption : TimerOption) != 0;
  std::string label = retrace ? "VERTICAL RETRACE " : "TIMER ";
  label += on ? "ON" : "OFF";
  MenuItems[MenuIndex(item)].Assign(label);
}
