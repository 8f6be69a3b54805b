// The player's program: the game in a window. All of it is the window's
// library (WINDOW_Main in window_main.cpp); the test window starduel-pad-test
// has a main of its own that sets a pad driver first.
#include "platform/sdl/window.h"

int main(int argc, char** argv) { return WINDOW_Main(argc, argv); }
