// The second player's countermeasure flares.
#include "duel/flares.h"

#include "base/screen.h"

namespace {
bool FlareInsideScreen(const Flare& f) {
  return f.x > 0 && f.x < kScreenWidth && f.y > 0 && f.y < kScreenHeight;
}
}  // namespace

// Stops at the first flare found inside.
bool FLARES_AllGone(const Player& player) {
  for (const Flare& f : player.flares) {
    if (FlareInsideScreen(f)) return false;
  }
  return true;
}
