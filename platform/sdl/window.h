// The windowed PC. The program runs on a thread of its own, on the emulated
// PC with the window's hooks (machine.cpp, whose Bridge is all that the two
// threads share); the main thread owns the window (window.cpp), turns host
// key events into set-1 bytes (keymap.cpp) for the PC's keyboard and shows
// the newest video memory (window_main.cpp). The two sides meet only
// through the calls declared here and the emulated keyboard.
#pragma once

#include <SDL.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "pilot/pilot.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/replay.h"
#include "platform/emu/vga.h"
#include "platform/host/pace.h"
#include "platform/net/transport.h"

// The whole windowed game, as the program's main runs it: the options, the
// folder, the window, the PC and the host's loop until the program has
// ended; returns the process's exit status.
int WINDOW_Main(int argc, char** argv);

// The window's command line (options.cpp).
// An online run (docs/online.md): none, this window hosts it (the first
// ship) or joins one (the second).
enum class WINDOW_OnlineMode : std::uint8_t { None, Host, Join };
struct WINDOW_Online {
  WINDOW_OnlineMode mode = WINDOW_OnlineMode::None;
  std::uint16_t port = kNetDefaultPort;  // --host's
  std::string listen;                    // --listen; empty: 127.0.0.1
  NET_Address address;                   // --join's
  NET_Address relay;                     // --relay's; a host given: through a relay, where
                                         // Host makes a room (--make-room) and Join joins one
  std::string room;                      // --join-room's code
  bool makeRoom = false;                 // --make-room
  std::optional<std::uint32_t> delay;    // --delay
};

struct WINDOW_Options {
  std::string dataDir;  // --data: the folder to run in, without a fallback
  HOST_PaceMode pace = HOST_PaceMode::Display;
  std::uint32_t rate = 0;  // frames a second, for HOST_PaceMode::Rate
  bool fullscreen = false;
  bool grab = true;             // grab the keyboard during a match
  PILOT_Options pilots;         // --computer, --level, --pilot-seed
  bool pilotSeedGiven = false;  // else the pilots' seed is drawn at start
  bool record = true;           // --no-record: no replay of the run
  std::string recordFile;       // --record: the replay's file, else one in the replays folder
  std::string stateRecord;      // --state-record: a state line per frame, for tests
  std::string replay;           // --replay: plays this replay instead of the game
  std::string playbackLog;      // --playback-log: each frame a playback shows, for tests
  WINDOW_Online online;
};
// Reads the options. When the program is to end at once (--help, or an
// option it does not know, after saying so), returns the exit status.
std::optional<int> WINDOW_ParseOptions(int argc, const char* const* argv, WINDOW_Options* options);

// ---- the folder the PC runs in (folders.cpp) -------------------------------
// Enters the folder the emulated PC runs in and sets its read fallback: the
// --data folder alone, or the user's own folder (made when missing) with
// the data files found beside the program as fallback. On failure says why
// in error; the program must not start then.
bool WINDOW_EnterFolder(const WINDOW_Options& options, std::string* error);

// $XDG_DATA_HOME/starduel, or ~/.local/share/starduel; nothing, with the
// reason, when there is no home folder.
std::optional<std::filesystem::path> WINDOW_UserFolder(std::string* error);

// ---- the run's replay (replay_file.cpp) ------------------------------------
// Takes --record's file as a path from the folder the program started in;
// one that exists is refused: returns the usage status, 2.
std::optional<int> WINDOW_CheckReplayFile(WINDOW_Options* options);
// Opens the file the run is recorded into, unless --no-record: --record's
// file, made new, or a new file in the replays folder of the user's folder,
// named by the local date and time, of which the newest 100 are kept. A
// file that cannot be made is said on standard error in one line, and the
// run goes on without a replay.
void WINDOW_OpenReplay(const WINDOW_Options& options);
// The open replay file, or null.
std::FILE* WINDOW_ReplayFile();
// Closes it; says on standard error when it was not written whole (failed:
// a write of the recording failed).
void WINDOW_CloseReplay(bool failed);

// What the display shows: a copy of the emulated PC's video state.
struct WINDOW_Display {
  EMU_Vga vga;
  std::uint64_t serial = 0;   // raised by every change of mode, colours or pixels
  std::string note;           // online: who drives the screen shown, or how the run ended
  std::uint32_t dropped = 0;  // online: key presses dropped on screens the other drives
  std::string waiting;        // online: what the window waits for before the run (the title's)
};

// ---- the emulated PC, called from the main thread (machine.cpp) ----------------
// Puts the PC into its power-on state and starts its clocks. The PC posts an
// SDL event of type wakeEvent when its display changes or the program ends.
// Its display takes frames at the options' pace, its clock advances by
// that pace's period per frame; the computer pilots fly as the options say,
// from the first frame.
void WINDOW_StartMachine(std::uint32_t wakeEvent, const WINDOW_Options& options);
// Opens the record files the options name (before the folder is entered,
// so that their paths are the caller's); false, with the reason, when one
// cannot be opened.
bool WINDOW_OpenRecords(const WINDOW_Options& options, std::string* error);
// Runs the program on the calling thread; returns its exit status.
int WINDOW_RunProgram();
// True once WINDOW_RunProgram has returned.
bool WINDOW_ProgramEnded();
// True when the program ended through PC_Exit.
bool WINDOW_ExitCalled();
// The console text written since the last mode switch; once the program
// has ended.
std::string WINDOW_ConsoleText();
// The host asks the program to end: its next waiting or presenting call
// leaves with PC_HostQuit, and a wait for a key stroke wakes up for it.
void WINDOW_RequestQuit();
// Freezes the PC (true) or lets it go on: while frozen its tick count and
// display clock stand still and the program waits in its next PC call.
void WINDOW_SetPaused(bool paused);
// Copies the display when it changed since the copy held; false otherwise.
bool WINDOW_TakeDisplay(WINDOW_Display* display);
// The main thread has taken the wake event; the next change posts another.
void WINDOW_WakeHandled();

// ---- the process (window_main.cpp) -----------------------------------------------
// SIGINT and SIGTERM ask the run to end (a second one ends it at once).
void WINDOW_InstallSignalHandlers();
bool WINDOW_Signalled();
// Starts SDL's video on a window system; false with the reason.
bool WINDOW_StartVideo(std::string* reason);

// ---- playing a replay (playback_main.cpp, replay_engine.cpp) -------------------
// The window's playback of options.replay, in the folder already entered:
// refuses a replay that cannot play (on standard error, status 5), else
// shows it with the window's playback keys until Esc or the window closes;
// status 5 as well when the replay differed from its run.
int WINDOW_PlaybackMain(const WINDOW_Options& options);
// Starts the replay's engine processes, before the window starts any thread:
// the data files as the game would read them in the current folder are
// copied for it and checked against the replay's. False with the reason.
bool WINDOW_StartEngine(const EMU_Replay& replay, std::string* error);
// The frame the window wants shown next: frames are played up to it.
void WINDOW_EngineWant(std::uint32_t frame);
// A jump to the frame, played from the nearest kept frame before it.
void WINDOW_EngineSeek(std::uint32_t frame);
// The newest frame shown by the engine, when there is one the display has
// not had: copied into it, with its number.
std::optional<std::uint32_t> WINDOW_EngineTake(WINDOW_Display* display);
// How many frames from the start have been played and checked so far.
std::uint32_t WINDOW_EngineScouted();
// The first frame found to differ from the recorded run, and the words.
std::optional<std::pair<std::uint32_t, std::string>> WINDOW_EngineDifference();
// Ends every engine process and removes the engine's folder.
void WINDOW_EndEngine();

// ---- frame pacing record, opt-in (frame_times.cpp) ---------------------------
// Starts recording when STARDUEL_FRAME_TIMES names a file.
void WINDOW_StartFrameTimes();
// Notes the time of a video-memory write (program thread).
void WINDOW_NoteFrame();
// Writes the intervals between the writes to the file, once the program ended.
void WINDOW_WriteFrameTimes();

// ---- keys (keymap.cpp) ------------------------------------------------------
// The PC key at the physical position of a host key, with the host layout's
// unshifted character for letters, digits and space; nothing for keys the PC
// keyboard does not have.
std::optional<EMU_Key> WINDOW_KeyOf(const SDL_Keysym& keysym);

// ---- the window (window.cpp) --------------------------------------------------
// Opens the window hidden, with its renderer, in full screen when asked;
// on failure sets error.
bool WINDOW_Open(bool fullscreen, std::string* error);
void WINDOW_Close();
void WINDOW_Show(bool visible);
bool WINDOW_Visible();
// Draws the display scaled into the window and presents it (with vsync where
// the renderer has it). whole: the window lost its pixels (uncovered,
// resized, newly shown), so all of it is drawn again. mark: drawn over the
// window's copy of the picture (the pause mark, the playback's), or none.
using WINDOW_Mark = void (*)(std::uint32_t* out, std::size_t pitch, int width, int height);
void WINDOW_Present(const WINDOW_Display& display, bool whole, WINDOW_Mark mark);
// The host display's refresh period in seconds (1/60 when it is unknown).
double WINDOW_RefreshSeconds();
void WINDOW_ToggleFullscreen();
void WINDOW_SetTitle(const std::string& title);
// Takes all keys of the keyboard, the desktop's shortcuts too, while the
// window has the focus (true), or leaves them to the desktop.
void WINDOW_GrabKeyboard(bool grab);
// True while the window is minimised.
bool WINDOW_Minimised();
// Writes the display as a PNG into the current folder, named by date and
// time; returns the file's name, or nothing when it could not be written.
std::optional<std::string> WINDOW_SaveScreenshot(const WINDOW_Display& display);
// Recreates the textures after the renderer lost them.
void WINDOW_ResetTextures();
// Takes the renderer's events (its targets or its device lost: the textures
// made again); true when the event was one, and the picture must be drawn
// again whole.
bool WINDOW_HandleRenderEvent(const SDL_Event& event);
