// starduel-pad-test: the windowed game with SDL's virtual controllers played
// from a script (pad_script.h), for tests/window/run_pad_test.sh and
// scripts/measure-pads.sh. STARDUEL_PAD_SCRIPT names the script; the command
// line is the window's. The player's program, starduel, has none of this:
// the script reaches the window only through the pad driver set here.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/pads.h"
#include "platform/sdl/window.h"
#include "tests/pads/pad_script.h"

int main(int argc, char** argv) {
  const char* path = std::getenv("STARDUEL_PAD_SCRIPT");
  if (path == nullptr || *path == '\0') {
    std::fputs("starduel-pad-test: STARDUEL_PAD_SCRIPT names no pad script\n", stderr);
    return 2;
  }
  // A script that cannot be played ends the run before the window opens.
  if (std::string error; !LoadPadScript(path, &error)) {
    std::fprintf(stderr, "starduel-pad-test: %s\n", error.c_str());
    return 1;
  }
  WINDOW_SetPadDriver(PlayPadScript);
  return WINDOW_Main(argc, argv);
}
