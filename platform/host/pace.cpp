#include "platform/host/pace.h"

#include "platform/emu/retrace.h"
#include "platform/emu/scripted.h"

namespace {
constexpr std::uint32_t kMaxRate = 100000;

// The rate run's frame n is due at origin + n / rate seconds, computed
// without accumulating rounding.
std::uint64_t DueTime(const HOST_Pace& pace, std::uint64_t frame) {
  return pace.rateOrigin + frame * kNanosecondsPerSecond / pace.rate;
}
}  // namespace

std::uint64_t HOST_PaceDisplay(HOST_Pace* pace, std::uint64_t now, std::uint64_t refresh,
                               std::uint64_t retrace) {
  // Period k covers [k * refresh - lead, (k + 1) * refresh - lead), where
  // lead puts each boundary half a refresh before a retrace begins.
  const std::uint64_t lead = refresh / 2 + retrace;
  const std::uint64_t period = (now + lead) / refresh;
  if (!pace->lastPeriod || *pace->lastPeriod < period) {
    pace->lastPeriod = period;
    return now;
  }
  const std::uint64_t next = *pace->lastPeriod + 1;
  pace->lastPeriod = next;
  return next * refresh - lead;
}

std::uint64_t HOST_PaceRate(HOST_Pace* pace, std::uint64_t now) {
  const std::uint64_t interval = kNanosecondsPerSecond / pace->rate;
  if (!pace->rateRunning || now > DueTime(*pace, pace->rateFrames) + interval) {
    pace->rateRunning = true;
    pace->rateOrigin = now;
    pace->rateFrames = 0;
  }
  const std::uint64_t due = DueTime(*pace, pace->rateFrames);
  // Every whole second the origin moves on, so the products stay small.
  if (++pace->rateFrames == pace->rate) {
    pace->rateOrigin += kNanosecondsPerSecond;
    pace->rateFrames = 0;
  }
  return now > due ? now : due;
}

std::uint64_t HOST_PaceFrame(HOST_Pace* pace, std::uint64_t now) {
  switch (pace->mode) {
    case HOST_PaceMode::Display: {
      const std::uint64_t dot = EMU_DotsAt(now);
      const std::uint64_t at = HOST_PaceDisplay(pace, dot, kRefreshDots, kRetraceDots);
      return at > dot ? EMU_TimeOfDot(at) : now;
    }
    case HOST_PaceMode::Rate: return HOST_PaceRate(pace, now);
    case HOST_PaceMode::Unlimited: break;
  }
  return now;
}

// One unit short of the period: the runner's wait for the retrace goes to
// the next multiple of the refresh even from one, so a game that waits for
// the retrace after each frame would lose a whole refresh per frame to a
// step of exactly one; one unit less lands the wait on the retrace the
// display shows the next frame at, and costs a game that does not wait one
// unit (1 ns) a frame.
std::uint64_t HOST_PaceStep(HOST_PaceMode mode, std::uint32_t rate) {
  switch (mode) {
    case HOST_PaceMode::Display: return kRefreshDots * kUnitsPerDot - 1;
    case HOST_PaceMode::Rate: return rate == 0 ? 0 : (kUnitsPerSecond + rate / 2) / rate - 1;
    case HOST_PaceMode::Unlimited: break;
  }
  return 0;
}

bool HOST_ParseSpeed(std::string_view text, HOST_PaceMode* mode, std::uint32_t* rate) {
  if (text == "display" || text == "unlimited") {
    *mode = text == "display" ? HOST_PaceMode::Display : HOST_PaceMode::Unlimited;
    return true;
  }
  if (text.empty() || text.size() > 6) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value < 1 || value > kMaxRate) return false;
  *mode = HOST_PaceMode::Rate;
  *rate = value;
  return true;
}

std::string HOST_SpeedWord(HOST_PaceMode mode, std::uint32_t rate) {
  switch (mode) {
    case HOST_PaceMode::Display: return "display";
    case HOST_PaceMode::Rate: return std::to_string(rate);
    case HOST_PaceMode::Unlimited: break;
  }
  return "unlimited";
}
