// An opt-in record of the game's frame pacing: with STARDUEL_FRAME_TIMES set
// to a file name, the steady-clock time of every video-memory write is kept
// in a buffer reserved at start, and the intervals between them are written
// to that file when the program has ended. Unset, a write costs one test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

// Enough for an hour at 70 frames a second; later frames are not kept.
constexpr std::size_t kCapacity = std::size_t{70} * 3600;

struct FrameTimes {
  bool on = false;
  std::string path;
  Clock::time_point start;
  std::vector<std::int64_t> nanoseconds;  // since start, one per write
  std::size_t dropped = 0;
};
FrameTimes times;
}  // namespace

void WIN_StartFrameTimes() {
  const char* path = std::getenv("STARDUEL_FRAME_TIMES");
  if (path == nullptr || *path == '\0') return;
  times.on = true;
  times.path = path;
  times.start = Clock::now();
  times.nanoseconds.reserve(kCapacity);
}

void WIN_NoteFrame() {
  if (!times.on) return;
  if (times.nanoseconds.size() == kCapacity) {
    ++times.dropped;
    return;
  }
  const auto elapsed = Clock::now() - times.start;
  times.nanoseconds.push_back(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// One line per interval: the time of the later write and the interval, both
// in microseconds, the time counted from program start.
void WIN_WriteFrameTimes() {
  if (!times.on) return;
  std::FILE* file = std::fopen(times.path.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "starduel: cannot write the frame times to %s\n", times.path.c_str());
    return;
  }
  std::fprintf(file, "# time_us interval_us (%zu writes, %zu not kept)\n", times.nanoseconds.size(),
               times.dropped);
  for (std::size_t i = 1; i < times.nanoseconds.size(); ++i) {
    const std::int64_t at = times.nanoseconds[i];
    const std::int64_t gap = at - times.nanoseconds[i - 1];
    std::fprintf(file, "%.3f %.3f\n", static_cast<double>(at) / 1000.0,
                 static_cast<double>(gap) / 1000.0);
  }
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "starduel: cannot write the frame times to %s\n", times.path.c_str());
  }
}
