// One whole match: the frame loop with the keyboard handler installed, the
// round clock counted in timer ticks, and the timeout decision.
#include "duel/match.h"

#include "base/options.h"
#include "base/scancodes.h"
#include "gfx/sprite.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"

namespace {
constexpr std::uint16_t kRoundSeconds = 90;
constexpr std::uint32_t kTicksPerStep = 18;
constexpr std::uint16_t kLastSeconds = 10;  // shown in digit set 1

void DrawClock() {
  if (TimerOption == 0) return;
  if (RoundClock > 0) {
    NUM_DrawNumber(152, 0, RoundClock, RoundClock <= kLastSeconds ? 1 : 0);
  } else {
    FONT_DrawText(139, 0, "TIMEOUT", 0);
  }
}

// The weaker hull loses; shields do not count, equal hulls fly on. The
// timeout names no shooter, so MatchResult stays as it is.
void DecideTimeout() {
  Player& first = Players[0];
  Player& second = Players[1];
  if (first.hull < second.hull) {
    MATCH_DestroyShip(first);
  } else if (second.hull < first.hull) {
    MATCH_DestroyShip(second);
  }
}

// Unsigned differences keep the step right across a wrap of the count.
void StepClock() {
  const std::uint32_t now = PC_Ticks();
  if (now - MatchLoopState.lastStep < kTicksPerStep || MatchResult != 255 || TimerOption == 0) {
    return;
  }
  MatchLoopState.lastStep = now;
  if (RoundClock > 0) {
    --RoundClock;
  } else if (!MatchLoopState.decided) {
    DecideTimeout();
    MatchLoopState.decided = true;
  }
}

// One frame; true when Esc was held after the update.
bool RunFrame() {
  STARS_Draw();
  MATCH_Draw();
  DrawClock();
  if (RetraceOption != 0) VGA_WaitRetrace();
  VGA_Present();
  SPR_Clear();
  MATCH_Update();
  STARS_Move();
  const bool leave = KeyState[kScanEsc].load(std::memory_order_relaxed) != 0;
  StepClock();
  return leave;
}
}  // namespace

MatchLoop MatchLoopState;

// Runs with the records as the caller left them, and leaves them as the
// match ends; only Esc ends it.
void MATCH_Run() {
  MatchResult = 255;
  RoundClock = kRoundSeconds;
  KBD_Install();
  MatchLoopState = MatchLoop{.lastStep = PC_Ticks(), .decided = false, .running = true};
  try {
    while (!RunFrame()) {
    }
  } catch (...) {
    MatchLoopState.running = false;
    KBD_Remove();  // a request of the host to end passes through the match
    throw;
  }
  MatchLoopState.running = false;
  KBD_Remove();
}
