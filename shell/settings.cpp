#include "shell/settings.h"

#include <string>

std::uint8_t RetraceOption = 0;
std::uint8_t TimerOption = 1;
std::uint16_t StarCount = 100;
std::uint8_t MenuChoice = 0;
std::array<Text<30>, kMenuLast + 1> MenuItems = {
    Text<30>("KILL YOUR FRIEND NOW"), Text<30>("CUSTOM WEAPON COMBAT"),
    Text<30>("VERTICAL RETRACE OFF"), Text<30>("TIMER ON"),
    Text<30>("NUMBER OF STARS"),      Text<30>("EXIT"),
};
std::array<std::uint16_t, 513> OneThirdTable{};

void SHELL_FillOneThirdTable() {
  for (std::size_t i = 0; i < OneThirdTable.size(); ++i) {
    OneThirdTable[i] = static_cast<std::uint16_t>(i / 3);
  }
}

void SHELL_SetOptionLabel(std::uint8_t item) {
  const bool on = (item == 2 ? RetraceOption : TimerOption) != 0;
  std::string label = item == 2 ? "VERTICAL RETRACE " : "TIMER ";
  label += on ? "ON" : "OFF";
  MenuItems[item].Assign(label);
}
