/*
 * Turns a time in any unit into display dots and BIOS ticks, and answers polls of the retrace bit.
 * Nothing is stored here: the caller passes the time and keeps lastPoll between polls.
 */
#include "platform/emu/retrace.h"

namespace {
// In nanoseconds, time multiplied by the dot rate outgrows 64 bits after about 12 minutes.
__extension__ using Wide = unsigned __int128;
}  // namespace

std::uint64_t EMU_DotsAt(std::uint64_t time, std::uint64_t unitsPerSecond) {
  return static_cast<std::uint64_t>(static_cast<Wide>(time) * kDotsPerSecond / unitsPerSecond);
}

std::uint64_t EMU_TimeOfDot(std::uint64_t dot, std::uint64_t unitsPerSecond) {
  const Wide scaled = static_cast<Wide>(dot) * unitsPerSecond;
  // Rounded up, against EMU_DotsAt's rounding down: dot 1 falls at 39.7 ns, so 40 is returned, the
  // first whole time that counts it.
  return static_cast<std::uint64_t>((scaled + kDotsPerSecond - 1) / kDotsPerSecond);
}

std::uint32_t EMU_TicksAt(std::uint64_t time, std::uint64_t unitsPerSecond) {
  const Wide ticks =
      static_cast<Wide>(time) * 1193182U / (static_cast<Wide>(65536) * unitsPerSecond);
  return static_cast<std::uint32_t>(ticks);
}

EMU_RetracePoll EMU_PollRetrace(std::uint64_t now, std::uint64_t period, std::uint64_t retrace,
                                std::optional<bool>& lastPoll) {
  const std::uint64_t phase = now % period;
  EMU_RetracePoll poll{phase >= period - retrace, std::nullopt};
  if (lastPoll == poll.active) {
    const std::uint64_t start = now - phase;
    // With period 449 and retrace 2, a repeated poll at 447 waits until 449, one at 100 until 447.
    poll.waitUntil = poll.active ? start + period : start + period - retrace;
    poll.active = !poll.active;
  }
  lastPoll = poll.active;
  return poll;
}
