// The PC in a browser page: one thread, suspended through Asyncify whenever
// it waits, so that the page's events (keys, focus, visibility, animation
// frames) run in between, as interrupts would on the PC. The page's script
// (page.js) draws the newest frame on each animation frame, reads the game
// controllers and forwards the keys; library.js gives the program the
// page's clock, its sleeps and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilot/pilot.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/scripted.h"
#include "platform/host/pace.h"
#include "platform/net/connect.h"
#include "platform/net/relay_link.h"
#include "platform/net/session.h"
#include "platform/net/transport.h"

// A program that never waits is suspended this often, so that the page
// stays responsive; a message wakes it again within microseconds.
constexpr double kYieldEveryMs = 8.0;
// Waits shorter than this are spent polling the clock: a page's timer does
// not wake sooner than about a millisecond.
constexpr double kShortestSleepMs = 1.0;

// ---- what the page gives the program (library.js) ----------------------------
extern "C" {
// The page's clock in milliseconds (performance.now()).
double WEB_Now();
// Suspends the program for about ms milliseconds (a timer of the page).
void WEB_Sleep(double ms);
// Suspends the program until the page has run the events waiting for it: a
// message to itself, which browsers deliver without a timer's minimum delay.
void WEB_Yield();
// Text of the program's console, shown on the page.
void WEB_Console(const char* text, std::size_t length);
// The state line of the frame just presented (no line end): a scripted
// run's, or a recorded run's.
void WEB_RecordState(const char* line, std::size_t length);
// The run's replay (WEB_ReplayText) has a new match line, its end line, or
// its end line early, as it has reached the most the page keeps: the page
// keeps it and offers it as a download.
void WEB_ReplayReady(int why);
// The program has ended with the status: 2 when the page's address has a bad
// value of one of its options, as the runner's usage error.
void WEB_Ended(int status);
// The computer pilots of the run, once its options are read, for the page to
// show: JSON, {"flies":[false,true],"level":[2,3],"seed":"123"}.
void WEB_Pilots(const char* json, std::size_t length);
// The online run's state for the page to show: JSON, {"state":"waiting",
// "room":"ABC234"}, {"state":"playing","side":0,"roundTripUs":800,...},
// {"state":"ended","message":"...","stats":{...}}.
void WEB_OnlineState(const char* json, std::size_t length);

// The relay's connection (online.js): a WebSocket to the relay, and once
// the room is paired between two pages a data channel of their own.
// Opens it to ws(s)://HOST:PORT/relay, making a room (join 0) or joining the
// room (join 1, code); direct 1: try the data channel.
void WEB_NetOpen(const char* host, int port, int join, const char* code, int direct);
// 0 opening, 1 the room made (its code in WEB_NetText), 2 paired, 3 closed
// (the other side left, or the relay closed the connection), 4 failed (the
// reason in WEB_NetText).
int WEB_NetStatus();
// Copies the room's code or the failure's reason (at most size - 1 bytes
// and a 0); returns its length.
int WEB_NetText(char* out, int size);
// Sends a datagram (through the data channel once it is open).
void WEB_NetSend(const std::uint8_t* bytes, int length);
// The next datagram that came, at most size bytes (longer ones are
// dropped): its length, or -1 when none waits.
int WEB_NetTake(std::uint8_t* out, int size);
// Suspends the program for up to ms milliseconds, or until something new comes.
void WEB_NetWait(double ms);
// 1 while the data channel carries the datagrams.
int WEB_NetDirect();
void WEB_NetClose();
}

constexpr int kReplayMatch = 0;
constexpr int kReplayEnded = 1;
constexpr int kReplayFull = 2;

// ---- options from the page's address ------------------------------------------
// Online play through a relay: the page that makes the room flies the first
// pilot and drives the menus; the one that joins flies the second.
enum class WEB_OnlineMode : std::uint8_t { None, Host, Join };
struct WEB_Online {
  WEB_OnlineMode mode = WEB_OnlineMode::None;
  std::string room;   // the room to join
  NET_Address relay;  // the relay (the page's script gives its own host)
  std::optional<std::uint32_t> delay;
  // Two pages try a data channel of their own once the relay has paired
  // them (rtc=0: they stay on the relay).
  bool direct = true;
};

struct WEB_Options {
  HOST_PaceMode pace = HOST_PaceMode::Display;
  std::uint32_t rate = 0;  // frames a second, for HOST_PaceMode::Rate
  // A scripted run: the runner's virtual clock and its key script instead of
  // the page's clock and keys, so its state lines are the runner's.
  bool scripted = false;
  EMU_ScriptedRun script;
  std::uint32_t memory = kDefaultFreeMemory;  // the emulated free memory, as the runner's --memory
  // The computer pilots: "computer=1|2|both", "level=N" or "level=N,M",
  // "seed=N" (the page's script adds a seed of its own when none is given).
  PILOT_Options pilots;
  // "record=1": a run on the page's keys hands the page its state lines,
  // for tests (every such run records its replay).
  bool record = false;
  WEB_Online online;
};
// Parses the query of the page's address ("speed=unlimited",
// "computer=2&level=3&seed=N", "script=<key script>&frames=N&frame-us=N",
// "memory=BYTES", "record=1", "online=host" or "room=CODE" with
// "relay=HOST[:PORT]", "delay=N" and "rtc=0|1", with %-escapes and + for a blank); every other
// option is ignored, whatever its value. On a bad value of one of these returns nothing and sets
// error to a message naming it.
std::optional<WEB_Options> WEB_ParseOptions(std::string_view query, std::string* error);

// ---- the machine (machine.cpp) ---------------------------------------------------
// Runs the program on a fresh machine; says how it ended (a scripted run
// stopped by its frame limit or a key no event gives: status 3, as the
// runner's).
EMU_RunEnd WEB_RunProgram(const WEB_Options& options);
// The page is hidden: every held key and control is let go and the PC's
// clocks stand still until it is shown again.
void WEB_SetHidden(bool hidden);
// The PC stands still (the page hidden or paused): keys pressed now are not
// the program's.
bool WEB_Still();
// Whether the page is hidden; a new picture for the page to draw.
bool WEB_PageIsHidden();
void WEB_PictureChanged();
// No controller in a slot (a fresh machine).
void WEB_ResetPads();

// ---- online play (online.cpp, relay.cpp) -------------------------------------------
// Connects to the other page or window through the relay and opens the run
// (connect.h); false, the reason said on the page, when it cannot start.
bool WEB_OnlineConnect(const WEB_Online& online, NET_Peer* peer);
// The session's options for the opened run, which outlive it.
const NET_SessionOptions* WEB_OnlineSession(const WEB_Online& online, const NET_Peer& peer);
bool WEB_IsOnline();
// After each tick: the other player's leave said over the picture.
void WEB_OnlineTick();
// How the run ended, on the page, and the connection closed.
void WEB_OnlineEnded(const EMU_RunEnd& end);
// The online note over the page's xRGB copy of the picture, while due; a
// new note, or its end, changes the picture.
void WEB_DrawOnlineNote(std::uint32_t* argb);
void WEB_FollowOnlineNote();
// The relay's link over the page's WebSocket (relay.cpp): whether two pages
// try a data channel of their own once paired.
void WEB_RelayTryDirect(bool direct);

// ---- the playback of a replay (playback.cpp) ------------------------------------
// A replay the page handed over waits to play.
bool WEB_ReplayWaiting();
// Ends a run on the page (EMU_Stop) once a replay waits to play; called at
// every suspension of the run.
void WEB_LeaveForReplay();
// Plays the waiting replay, and each one handed over during it, until the
// page closes the playback.
void WEB_PlayReplays(std::uint32_t memory);
// A playback has the PC: the page's keys and controllers do not reach it.
bool WEB_PlaybackRunning();
// The playback's mark over the page's xRGB copy of the picture, while due.
void WEB_DrawPlaybackMark(std::uint32_t* argb);

// The page's online side, for its script (online.cpp): the player leaves
// the run at the next tick, on both sides.
extern "C" void WEB_OnlineLeave();

// Lets go of every key the page's keyboard holds (main.cpp).
extern "C" void WEB_ReleaseHostKeys();

// ---- keys (keys.cpp) ---------------------------------------------------------------
// The PC key at the position of a KeyboardEvent.code ("KeyW", "ArrowUp",
// "ControlRight"): its set-1 make code and the grey keys' E0 prefix; the
// layout character is left 0.
std::optional<EMU_Key> WEB_KeyOfCode(std::string_view code);
// The character a KeyboardEvent.key gives the BIOS for the key unshifted:
// a single ASCII letter (as lower case), digit or blank; else 0 (US layout).
char WEB_LayoutChar(std::string_view key);

// ---- what the program gives the page (exported to page.js) -----------------------
extern "C" {
// The state line of the frame presented last, as the runner writes it.
const char* WEB_StateLine();
// The frame presented last as 320 by 200 RGBA pixels through the colour
// registers; WEB_PictureSerial changes whenever that picture changes.
const std::uint8_t* WEB_TakePicture();
std::uint32_t WEB_PictureSerial();
// The replay of a run on the page's keys, as recorded so far: the whole
// run once it has ended.
const char* WEB_ReplayText();
std::uint32_t WEB_ReplayLength();
std::uint32_t WEB_FramesPresented();
// 1 while a match runs (the program's keyboard routine is installed).
int WEB_InMatch();
// A keydown (down 1) or keyup of the page, with its code and key. A key
// that comes down again while held is the host's typematic repeat. Returns
// 1 when the key is the PC's (the page then keeps it from the browser), 0
// for keys the PC does not have.
int WEB_HostKey(const char* code, const char* key, int down);
// The page lost the focus: every key the keyboard holds is let go.
void WEB_ReleaseHostKeys();
void WEB_PageHidden(int hidden);
// The page's pause, as the window's: the Pause key or the page's button
// toggles it, and the page pauses while it has lost the focus, until it has
// it again. While paused the PC stands still as while hidden, and the
// picture is the last frame with the paused mark (platform/host/pause_mark.h),
// under a new serial. Only a program in graphics mode pauses, and a scripted
// run not at all.
void WEB_TogglePause();
void WEB_PageFocused(int focused);
int WEB_Paused();
// A controller of the Gamepad API with the standard mapping, as the page
// reads it on each animation frame: bit i of buttons for buttons[i]
// pressed, the left stick (axes 0 and 1, -1 to 1) and the right trigger
// (buttons[7].value, 0 to 1). Controllers take the two pilots' slots in the
// order they come; a third waits for a free one.
void WEB_PadState(int index, std::uint32_t buttons, double stickX, double stickY, double trigger);
// The controller of that index is gone; its slot goes to one that waits.
void WEB_PadGone(int index);
// Sends the controllers' typematic repeats that are due.
void WEB_PadsTick();
// A replay's bytes, from a file the player chose or the page's storage:
// returns 1 when it is read and its data files are the page's own, and it
// then plays as soon as the run on the PC suspends; else 0, and
// WEB_ReplayRefusal says why in words, naming the line or the file.
int WEB_OpenReplay(const char* text, std::size_t length);
const char* WEB_ReplayRefusal();
// A playback key (HOST_PlaybackAction's value), a jump to a frame of the
// progress bar, and the end of the playback (the game starts afresh).
void WEB_PlaybackAct(int action);
void WEB_PlaybackSeek(std::uint32_t frame);
void WEB_PlaybackClose();
// The playback as JSON: {"playing":true,"shown":1234,"end":42000,
// "paused":false,"speed":1,"state":"PLAYING","time":"0:17","length":"9:59",
// "seeking":false,"seekTo":0,"at":1234,"matches":[6506]}; seeking is on
// while frames run unseen to seekTo (at: the frame the PC has reached).
const char* WEB_PlaybackInfo();
// Why a difference stopped the playback, in the replay's words; "" while
// it goes on.
const char* WEB_PlaybackStopped();
// The runner's --hashes value of the picture in video memory.
const char* WEB_PictureHash();
}
