// The windowed PC. The program runs on a thread of its own, the emulated PC
// (machine.cpp); the main thread owns the window (window.cpp), turns host key
// events into set-1 bytes (keymap.cpp) and shows the newest video memory
// (main.cpp). The two sides meet only through the calls declared here.
#pragma once

#include <SDL.h>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/machine.h"
#include "platform/common/pace.h"

// The window's command line (options.cpp).
struct WIN_Options {
  PCM_PaceMode pace = PCM_PaceMode::Display;
  std::uint32_t rate = 0;  // frames a second, for PCM_PaceMode::Rate
  bool fullscreen = false;
  bool grab = true;  // grab the keyboard during a match
};
// Reads the options. When the program is to end at once (--help, or an
// option it does not know, after saying so), returns the exit status.
std::optional<int> WIN_ParseOptions(int argc, const char* const* argv, WIN_Options* options);

// What the display shows: a copy of the emulated PC's video state.
struct WIN_Display {
  std::uint8_t mode = kModeText;
  std::array<std::uint8_t, 768> registers{};  // six bits per component
  std::array<std::uint8_t, kScreenBytes> pixels{};
  std::uint64_t serial = 0;  // raised by every change of mode, colours or pixels
};

// ---- the emulated PC, called from the main thread (machine.cpp) ----------------
// Puts the PC into its power-on state and starts its clocks. The PC posts an
// SDL event of type wakeEvent when its display changes or the program ends.
// Its display takes frames at the pace given.
void WIN_StartMachine(std::uint32_t wakeEvent, PCM_PaceMode pace, std::uint32_t rate);
// Runs the program on the calling thread; returns its exit status.
int WIN_RunProgram();
// True once WIN_RunProgram has returned.
bool WIN_ProgramEnded();
// True when the program ended through PC_Exit.
bool WIN_ExitCalled();
// The console text written since the last mode switch.
std::string WIN_ConsoleText();
// The host asks the program to end: its next waiting or presenting call
// leaves with PC_HostQuit, and a wait for a key stroke wakes up for it.
void WIN_RequestQuit();
// Freezes the PC (true) or lets it go on: while frozen its tick count and
// display clock stand still and the program waits in its next PC call.
void WIN_SetPaused(bool paused);
// Copies the display when it changed since the copy held; false otherwise.
bool WIN_TakeDisplay(WIN_Display* display);
// The main thread has taken the wake event; the next change posts another.
void WIN_WakeHandled();

// ---- frame pacing record, opt-in (frame_times.cpp) ---------------------------
// Starts recording when STARDUEL_FRAME_TIMES names a file.
void WIN_StartFrameTimes();
// Notes the time of a video-memory write (program thread).
void WIN_NoteFrame();
// Writes the intervals between the writes to the file, once the program ended.
void WIN_WriteFrameTimes();

// ---- keys (keymap.cpp) ------------------------------------------------------
// The PC key at the physical position of a host key, with the host layout's
// unshifted character for letters, digits and space; nothing for keys the PC
// keyboard does not have.
std::optional<PCM_Key> WIN_KeyOf(const SDL_Keysym& keysym);

// ---- the window (window.cpp) --------------------------------------------------
// Opens the window hidden, with its renderer, in full screen when asked;
// on failure sets error.
bool WIN_Open(bool fullscreen, std::string* error);
void WIN_Close();
void WIN_Show(bool visible);
bool WIN_Visible();
// Draws the display scaled into the window and presents it (with vsync where
// the renderer has it). whole: the window lost its pixels (uncovered,
// resized, newly shown), so all of it is drawn again. paused: the picture
// is shown dimmed, with the pause mark.
void WIN_Present(const WIN_Display& display, bool whole, bool paused);
// The host display's refresh period in seconds (1/60 when it is unknown).
double WIN_RefreshSeconds();
void WIN_ToggleFullscreen();
void WIN_SetTitle(const std::string& title);
// Takes all keys of the keyboard, the desktop's shortcuts too, while the
// window has the focus (true), or leaves them to the desktop.
void WIN_GrabKeyboard(bool grab);
// True while the window is minimised.
bool WIN_Minimised();
// Writes the display as a PNG into the current folder, named by date and
// time; returns the file's name, or nothing when it could not be written.
std::optional<std::string> WIN_SaveScreenshot(const WIN_Display& display);
// Recreates the textures after the renderer lost them.
void WIN_ResetTextures();
