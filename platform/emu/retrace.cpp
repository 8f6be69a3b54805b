#include "platform/emu/machine.h"

EMU_RetracePoll EMU_PollRetrace(std::uint64_t now, std::uint64_t period, std::uint64_t retrace,
                                std::optional<bool>& lastPoll) {
  const std::uint64_t phase = now % period;
  EMU_RetracePoll poll{phase >= period - retrace, std::nullopt};
  if (lastPoll == poll.active) {
    const std::uint64_t start = now - phase;
    poll.waitUntil = poll.active ? start + period : start + period - retrace;
    poll.active = !poll.active;
  }
  lastPoll = poll.active;
  return poll;
}
