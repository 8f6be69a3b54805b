// The window's command line: the folder the emulated PC runs in, its pace,
// full screen and the keyboard grab. These are the host's options; the game
// has none.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sdl/window.h"

namespace {
constexpr const char* kUsage =
    "usage: starduel [--data DIR] [--speed display|unlimited|N] [--fullscreen]\n"
    "                [--no-grab] [--help]\n"
    "\n"
    "Starts the game in a window. It runs in the user's folder\n"
    "$XDG_DATA_HOME/starduel (~/.local/share/starduel), made when missing, and\n"
    "writes SHIPS.LOG and F12's screenshots there; the data files it does not\n"
    "find there it reads from the installed ones.\n"
    "\n"
    "  --data DIR         runs in the folder DIR instead, which holds the data files\n"
    "                     and takes what the game writes\n"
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
    "screenshot into the folder the game runs in.\n";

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
    } else if (arg == "--data" || arg.rfind("--data=", 0) == 0) {
      const bool joined = arg != "--data";
      if (!joined && i + 1 >= argc) return Refuse("--data needs a folder");
      options->dataDir = joined ? arg.substr(std::strlen("--data=")) : argv[++i];
      if (options->dataDir.empty()) return Refuse("--data needs a folder");
    } else if (arg == "--speed" || arg.rfind("--speed=", 0) == 0) {
      const bool joined = arg != "--speed";
      if (!joined && i + 1 >= argc) return Refuse("--speed needs a value");
      const char* value = joined ? argv[i] + std::strlen("--speed=") : argv[++i];
      if (!HOST_ParseSpeed(value, &options->pace, &options->rate))
        return Refuse(std::string("bad value for --speed: ") + value);
    } else {
      return Refuse("unknown option " + arg);
    }
  }
  return std::nullopt;
}
