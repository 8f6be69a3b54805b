// The match as the program's records show it, for the hosts' replays: read
// only, from the screen shown, the players' names, the result and the clock.
#include <string>

#include "base/options.h"
#include "duel/player.h"
#include "platform/pc.h"
#include "shell/settings.h"

namespace {
constexpr std::uint8_t kNoResult = 255;

// A ship shot down names its shooter in MatchResult (duel/update.cpp); the
// round clock at 0 with the timer on is the timeout (duel/match.cpp), which
// names no shooter. A shot that lands after the timeout still decides.
std::string Result() {
  if (MatchResult == 0) return "first";
  if (MatchResult == 1) return "second";
  if (MatchResult == kNoResult && TimerOption != 0 && RoundClock == 0) return "time";
  return {};
}
}  // namespace

std::optional<STATE_Match> STATE_MatchShown() {
  if (ScreenShown != Screen::Match) return std::nullopt;
  return STATE_Match{std::string(Players[0].name.View()), std::string(Players[1].name.View()),
                     Result()};
}
