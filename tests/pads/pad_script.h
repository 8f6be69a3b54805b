// Test only (pad_script.cpp): SDL's virtual controllers, and the script that
// plays them in the real window of starduel-pad-test (pad_window_main.cpp).
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

// Reads the script's timed actions on SDL's virtual controllers; false, with
// error, when the file cannot be read or is not such a script.
bool LoadPadScript(const std::string& path, std::string* error);
// Carries out the actions due at nowMs (SDL's clock); returns how long until
// the next one is due (-1: none is, or the script waits for the game). The
// window calls it as its pad driver (WINDOW_SetPadDriver).
int PlayPadScript(std::uint64_t nowMs);
// Connects one of SDL's virtual controllers, named `name` (kept by the
// caller while it is connected) with the vendor id 0x5344 and the product
// id given, both triggers at rest; nullptr when SDL cannot.
SDL_Joystick* AttachVirtualPad(const char* name, std::uint16_t product);
// Disconnects a controller that AttachVirtualPad connected.
void DetachVirtualPad(SDL_Joystick* joystick);
