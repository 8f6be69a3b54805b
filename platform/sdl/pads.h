// Game controllers in the window (pads.cpp): the first two connected fly the
// two pilots, any more wait for a slot to come free. SDL reads them only
// when asked (WINDOW_ReadPads), not on its own every millisecond, so a loop
// that waits for events costs no more with a controller attached. What the
// controls type is platform/host/pads.h's table.
#pragma once

#include <SDL.h>
#include <cstdint>

// Starts SDL's game controller support; the controllers connected then come
// as events. Without it the window plays with the keyboard alone, after a
// line on standard error.
void WINDOW_StartPads();
// Reads the controllers when due (their changes join SDL's event queue),
// sends the typematic repeats due and calls the pad driver, if one is set.
// nowMs: SDL's clock, SDL_GetTicks64().
void WINDOW_ReadPads(std::uint64_t nowMs);
// Takes a controller's event: connected, gone, a button or an axis. False
// for any other event.
bool WINDOW_HandlePadEvent(const SDL_Event& event, std::uint64_t nowMs);
// How long the host may wait for events before WINDOW_ReadPads is due again.
int WINDOW_PadWaitMs(std::uint64_t nowMs);
// While the window is paused the controllers do not reach the game; the
// pause lets go of every key they hold.
void WINDOW_BlockPads(bool blocked);

// A driver of controllers from within the process: a test's program sets
// one, before WINDOW_Main, to attach SDL's virtual controllers and move
// them. The window calls it at every WINDOW_ReadPads once the controllers
// have started; it returns how long until it is due again (-1: it waits for
// no time). The player's program sets none.
using WINDOW_PadDriver = int (*)(std::uint64_t nowMs);
void WINDOW_SetPadDriver(WINDOW_PadDriver driver);
