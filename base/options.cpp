/*
 * Initialisers and the reset take their values from the same constants, so they cannot drift
 * apart.
 */
#include "base/options.h"

namespace {
constexpr std::uint8_t kRetraceAtStart = 0;
constexpr std::uint8_t kTimerAtStart = 1;
}  // namespace

std::uint8_t RetraceOption = kRetraceAtStart;
std::uint8_t TimerOption = kTimerAtStart;

void OPTIONS_ResetState() {
  RetraceOption = kRetraceAtStart;
  TimerOption = kTimerAtStart;
}
