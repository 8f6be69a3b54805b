// An opt-in record of the game's frame pacing: with STARDUEL_FRAME_TIMES set
// to a file name, the steady-clock time of every video-memory write is kept
// in a ring reserved at start, which holds the most recent writes, and the
// intervals between them are written to that file when the program has
// ended. Unset, a write costs one test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

// More than an hour at 70.09 frames a second (252,311); beyond that the
// oldest writes make room.
constexpr std::size_t kCapacity = std::size_t{1} << 18;

struct FrameTimes {
  bool on = false;
  std::string path;
  Clock::time_point start;
  std::vector<std::int64_t> nanoseconds;  // since start; write n in slot n % kCapacity
  std::size_t writes = 0;
};
FrameTimes times;
}  // namespace

void WINDOW_StartFrameTimes() {
  const char* path = std::getenv("STARDUEL_FRAME_TIMES");
  if (path == nullptr || *path == '\0') return;
  times.on = true;
  times.path = path;
  times.start = Clock::now();
  times.nanoseconds.assign(kCapacity, 0);
}

void WINDOW_NoteFrame() {
  if (!times.on) return;
  const auto elapsed = Clock::now() - times.start;
  times.nanoseconds[times.writes % kCapacity] =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  ++times.writes;
}

// One line per interval between the writes kept: the time of the later
// write and the interval, both in microseconds, the time counted from
// program start. The comment line says how many of the oldest were dropped.
void WINDOW_WriteFrameTimes() {
  if (!times.on) return;
  std::FILE* file = std::fopen(times.path.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "starduel: cannot write the frame times to %s\n", times.path.c_str());
    return;
  }
  const std::size_t kept = std::min(times.writes, kCapacity);
  const std::size_t first = times.writes - kept;
  std::fprintf(file, "# time_us interval_us (%zu writes, %zu dropped)\n", times.writes, first);
  for (std::size_t n = first + 1; n < times.writes; ++n) {
    const std::int64_t at = times.nanoseconds[n % kCapacity];
    const std::int64_t gap = at - times.nanoseconds[(n - 1) % kCapacity];
    std::fprintf(file, "%.3f %.3f\n", static_cast<double>(at) / 1000.0,
                 static_cast<double>(gap) / 1000.0);
  }
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "starduel: cannot write the frame times to %s\n", times.path.c_str());
  }
}
