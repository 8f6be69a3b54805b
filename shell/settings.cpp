#include "shell/settings.h"

#include <string>

namespace {
constexpr std::uint8_t kTimerAtStart = 1;
constexpr std::uint16_t kStarCountAtStart = 100;
// The labels match the options' start values.
const std::array<Text<30>, kMenuLast + 1> kMenuItemsAtStart = {
    Text<30>("KILL YOUR FRIEND NOW"), Text<30>("CUSTOM WEAPON COMBAT"),
    Text<30>("VERTICAL RETRACE OFF"), Text<30>("TIMER ON"),
    Text<30>("NUMBER OF STARS"),      Text<30>("EXIT"),
};
}  // namespace

std::uint8_t RetraceOption = 0;
std::uint8_t TimerOption = kTimerAtStart;
std::uint16_t StarCount = kStarCountAtStart;
std::uint8_t MenuChoice = 0;
std::array<Text<30>, kMenuLast + 1> MenuItems = kMenuItemsAtStart;
std::array<std::uint16_t, 513> OneThirdTable{};

void SHELL_ResetSettings() {
  RetraceOption = 0;
  TimerOption = kTimerAtStart;
  StarCount = kStarCountAtStart;
  MenuChoice = 0;
  MenuItems = kMenuItemsAtStart;
  OneThirdTable = {};
}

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
