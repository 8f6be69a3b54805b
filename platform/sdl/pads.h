// Game controllers in the window (pads.cpp): the first two connected fly the
// two pilots, any more wait for a slot to come free. SDL reads them only
// when asked (WINDOW_ReadPads), not on its own every millisecond, so a loop
// that waits for events costs no more with a controller attached. What the
// controls type is platform/host/pads.h's table.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

// Starts SDL's game controller support; the controllers connected then come
// as events. Without it the window plays with the keyboard alone, after a
// line on standard error. error: set when the test-only pad script cannot
// be read (see pad_script.cpp).
void WINDOW_StartPads(std::string* error);
// Reads the controllers when due (their changes join SDL's event queue),
// sends the typematic repeats due and plays the pad script. nowMs: SDL's
// clock, SDL_GetTicks64().
void WINDOW_ReadPads(std::uint64_t nowMs);
// Takes a controller's event: connected, gone, a button or an axis. False
// for any other event.
bool WINDOW_HandlePadEvent(const SDL_Event& event, std::uint64_t nowMs);
// How long the host may wait for events before WINDOW_ReadPads is due again.
int WINDOW_PadWaitMs(std::uint64_t nowMs);
// While the window is paused the controllers do not reach the game; the
// pause lets go of every key they hold.
void WINDOW_BlockPads(bool blocked);

// ---- test only (pad_script.cpp) -------------------------------------------------
// With STARDUEL_PAD_SCRIPT naming a file, reads its timed actions on SDL's
// virtual controllers; false, with error, when the file is not such a
// script. Without the variable nothing happens.
bool WINDOW_LoadPadScript(std::string* error);
// Carries out the actions due at nowMs; returns how long until the next
// one is due (-1: none is, or the script waits for the game).
int WINDOW_PlayPadScript(std::uint64_t nowMs);
// Connects one of SDL's virtual controllers, named `name` (kept by the
// caller while it is connected) with the vendor id 0x5344 and the product
// id given, both triggers at rest; nullptr when SDL cannot.
SDL_Joystick* WINDOW_AttachVirtualPad(const char* name, std::uint16_t product);
// Disconnects a controller that WINDOW_AttachVirtualPad connected.
void WINDOW_DetachVirtualPad(SDL_Joystick* joystick);
