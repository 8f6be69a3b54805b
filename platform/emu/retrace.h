// The emulated VGA display's clock: its dots, the retrace bit and the BIOS
// tick count, on any time base of whole units a second.
#pragma once

#include <cstdint>
#include <optional>

// 800 dots by 449 lines a refresh at a dot clock of 25.175 MHz (70.0863 Hz),
// the vertical retrace during the last 2 lines.
constexpr std::uint64_t kDotsPerSecond = 25175000;
constexpr std::uint64_t kRefreshDots = std::uint64_t{800} * 449;
constexpr std::uint64_t kRetraceDots = std::uint64_t{800} * 2;
constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;
// The dot count after `time` units of 1 / unitsPerSecond s, and the first
// time at which the count reaches `dot`.
std::uint64_t EMU_DotsAt(std::uint64_t time, std::uint64_t unitsPerSecond = kNanosecondsPerSecond);
std::uint64_t EMU_TimeOfDot(std::uint64_t dot,
                            std::uint64_t unitsPerSecond = kNanosecondsPerSecond);
// The BIOS tick count (1193182 / 65536 a second, 32 bits, wrapping) after
// `time` units of 1 / unitsPerSecond s, computed exactly.
std::uint32_t EMU_TicksAt(std::uint64_t time, std::uint64_t unitsPerSecond);

// The retrace bit: set during the last `retrace` units of every `period`
// units of time. A poll that would repeat the previous answer first waits
// for the change: the answer is then the changed bit, and waitUntil says
// when that change happens (nothing when no wait is needed).
struct EMU_RetracePoll {
  bool active;
  std::optional<std::uint64_t> waitUntil;
};
EMU_RetracePoll EMU_PollRetrace(std::uint64_t now, std::uint64_t period, std::uint64_t retrace,
                                std::optional<bool>& lastPoll);
