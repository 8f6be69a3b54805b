// The window's command line: the emulated PC's pace, full screen and the
// keyboard grab. These are the host's options; the game has none.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sdl/window.h"

namespace {
constexpr std::uint32_t kMaxRate = 100000;

constexpr const char* kUsage =
    "usage: starduel [--speed display|unlimited|N] [--fullscreen] [--no-grab] [--help]\n"
    "\n"
    "Starts the game in a window, in the current folder, which holds its data files.\n"
    "\n"
    "  --speed display    at most one frame per refresh of the emulated 70 Hz display\n"
    "                     (the default): every screen runs at 70 frames a second\n"
    "  --speed unlimited  as many frames as the machine can make, as the game ran on a\n"
    "                     fast PC of its day\n"
    "  --speed N          at most N frames a second (1 to 100000)\n"
    "  --fullscreen       starts in full screen (F11 toggles it)\n"
    "  --no-grab          leaves the desktop's shortcuts to the desktop during a match\n"
    "  --help             shows this text\n"
    "\n"
    "In the window: Pause pauses and goes on, F11 toggles full screen, F12 saves a\n"
    "screenshot into the current folder.\n";

// A whole number from 1 to kMaxRate, digits only.
bool ParseRate(const char* text, std::uint32_t* rate) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > 6) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (value < 1 || value > kMaxRate) return false;
  *rate = value;
  return true;
}

bool ParseSpeed(const char* text, WINDOW_Options* options) {
  if (std::strcmp(text, "display") == 0) {
    options->pace = HOST_PaceMode::Display;
  } else if (std::strcmp(text, "unlimited") == 0) {
    options->pace = HOST_PaceMode::Unlimited;
  } else if (ParseRate(text, &options->rate)) {
    options->pace = HOST_PaceMode::Rate;
  } else {
    return false;
  }
  return true;
}

int Refuse(const std::string& problem) {
  std::fprintf(stderr, "starduel: %s\n%s", problem.c_str(), kUsage);
  return 2;
}
}  // namespace

std::optional<int> WINDOW_ParseOptions(int argc, const char* const* argv, WINDOW_Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--fullscreen") {
      options->fullscreen = true;
    } else if (arg == "--no-grab") {
      options->grab = false;
    } else if (arg == "--speed" || arg.rfind("--speed=", 0) == 0) {
      const bool joined = arg != "--speed";
      if (!joined && i + 1 >= argc) return Refuse("--speed needs a value");
      const char* value = joined ? argv[i] + std::strlen("--speed=") : argv[++i];
      if (!ParseSpeed(value, options))
        return Refuse(std::string("bad value for --speed: ") + value);
    } else {
      return Refuse("unknown option " + arg);
    }
  }
  return std::nullopt;
}
