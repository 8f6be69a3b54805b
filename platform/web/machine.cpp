// The browser's PC: the emulated PC (platform/emu/machine.h) with the hooks
// of a page. Its clock is the runner's virtual clock, kept by frames as in
// the window (platform/emu/framed.h): each presented frame adds the pace's
// period, a wait jumps to its end, and the page's keys and controllers go
// in at frame boundaries. The page's own clock, less the time the PC stood
// still (the page hidden or paused), only decides when a frame is shown, at
// the window's pace, and how long a wait lasts.
// Every wait suspends the program until the page's timer or message wakes
// it; a program that never waits is still suspended every few milliseconds,
// so that the page goes on drawing and taking keys. A scripted run is the
// runner's: the virtual clock and key script of platform/emu/scripted.h.
// The computer pilots look at every frame written, as in the window, and
// in a scripted run once its clock has moved on, as in the runner.
#include "platform/emu/machine.h"

#include <array>
#include <cmath>
#include <cstring>

#include "platform/emu/framed.h"
#include "platform/emu/key_sources.h"
#include "platform/emu/recorder.h"
#include "platform/host/argb.h"
#include "platform/host/pads.h"
#include "platform/host/pause_mark.h"
#include "platform/web/web.h"

namespace {

constexpr double kNanosecondsPerMs = 1e6;

constexpr double kStillPollMs = 100.0;
constexpr double kKeyPollMs = 4.0;

// The page's side of the PC.
struct Machine {
  WEB_Options options;
  std::uint32_t serial = 0;  // changes with every new picture
  HOST_Pace pace;
  // The page's clock, in milliseconds: when the PC started, how long it
  // stood still before, and since when it stands still now.
  double start = 0;
  double stillTotal = 0;
  double stillSince = 0;
  // The PC stands still while the page is hidden or paused. A pause is
  // asked for by the Pause key (or the page's button) or by the page's loss
  // of the focus; it holds only while the program shows its graphics.
  bool hidden = false;
  bool pauseKey = false;
  bool away = false;
  bool paused = false;
  bool still = false;
  double lastYield = 0;
  EMU_FramedOptions framed;
};
Machine machine;

std::array<std::uint32_t, kScreenBytes> argbPicture{};
std::array<std::uint8_t, kScreenBytes * 4> picture{};
std::uint32_t pictureSerial = ~0U;  // the serial the picture was made for
std::string stateLine;
std::string replayText;  // the run's replay as it is recorded

// The most of a replay the page's memory keeps: over six hours of a busy
// match at the display's pace, a few minutes at speed=unlimited. A longer
// run's replay ends there, and plays as the run up to that frame.
constexpr std::size_t kMostReplayBytes = std::size_t{64} << 20U;

void Changed() { ++machine.serial; }

// ---- the page's clock ----------------------------------------------------------

// The page's real time: its clock less the time the PC stood still.
std::uint64_t NanosecondsSinceStart() {
  const double now = machine.still ? machine.stillSince : WEB_Now();
  const double ms = now - machine.start - machine.stillTotal;
  return ms > 0 ? static_cast<std::uint64_t>(ms * kNanosecondsPerMs) : 0;
}

// Every suspension of a run on the page: a replay handed over meanwhile
// ends the run, for the playback to have the PC.
void Yield() {
  WEB_Yield();
  machine.lastYield = WEB_Now();
  WEB_LeaveForReplay();
}

// Online the program sleeps on the connection's wait, which a message
// from the other side cuts short: a hidden page's timers fire as seldom as
// once a second, its messages at once, so that the run goes on at the
// other side's pace (every sleep here is taken again until its time).
void Sleep(double ms) {
  if (WEB_IsOnline()) {
    WEB_NetWait(ms);
  } else {
    WEB_Sleep(ms);
  }
  machine.lastYield = WEB_Now();
  WEB_LeaveForReplay();
}

// While the page is hidden or paused the program sleeps and its clock
// stands still.
void WaitWhileStill() {
  while (machine.still) Sleep(kStillPollMs);
}

// Stops or restarts the PC's clocks as the page is hidden or paused. A
// scripted run does not pause: its keys and its clock are the script's, so
// neither the page's keys nor its focus reach it. Stopping lets go of every
// key the keyboard and the controllers hold; keys pressed while the PC
// stands still do not reach it.
void FollowStill() {
  if (WEB_PlaybackRunning()) return;  // a playback keeps its own time
  // An online run goes on whatever the page does, as the other side's does;
  // only the keys are let go when the page loses the focus.
  if (WEB_IsOnline()) {
    if (machine.away) WEB_ReleaseHostKeys();
    return;
  }
  const bool paused = !machine.options.scripted && EMU_Display().mode == kModeGraphics &&
                      (machine.pauseKey || machine.away);
  if (paused != machine.paused) {
    machine.paused = paused;
    Changed();  // the picture gains or loses the paused mark
  }
  const bool still = machine.hidden || paused;
  if (still == machine.still) return;
  const double now = WEB_Now();
  if (still) {
    machine.stillSince = now;
    WEB_ReleaseHostKeys();
  } else {
    machine.stillTotal += now - machine.stillSince;
  }
  machine.still = still;
  HOST_PadsBlock(still);
}

// Lets the page run when the program has not waited for a while.
void KeepPageResponsive() {
  WaitWhileStill();
  if (WEB_Now() - machine.lastYield >= kYieldEveryMs) Yield();
}

// A run on the page's keys stops only at a frame boundary, once the keys
// let go for the stop have gone in (FrameWritten, WaitForKey): until then
// it only keeps the page responsive, and its waits do not wait.
void KeepPageAlive() {
  if (WEB_Now() - machine.lastYield >= kYieldEveryMs) Yield();
}

// Suspends the program until the page's real time reaches the moment: on
// the page's timer while it is far, then polling the clock; not while the
// PC is to stand still.
void RealSleepUntil(std::uint64_t nanoseconds) {
  for (;;) {
    if (machine.still) return;
    const std::uint64_t now = NanosecondsSinceStart();
    if (now >= nanoseconds) return;
    const double ms = static_cast<double>(nanoseconds - now) / kNanosecondsPerMs;
    if (ms >= kShortestSleepMs) {
      Sleep(std::floor(ms));
    } else if (WEB_Now() - machine.lastYield >= kYieldEveryMs) {
      Yield();
    }
  }
}

void SleepUntil(std::uint64_t time) { RealSleepUntil(EMU_FramedWait(time)); }

// Only a program that shows its graphics pauses: a switch to text mode ends
// the Pause key's pause, and a page without the focus pauses once it shows
// graphics.
void DisplayChanged() {
  if (EMU_Display().mode != kModeGraphics) machine.pauseKey = false;
  FollowStill();
  Changed();
}

void RecordState(std::uint32_t frame) {
  const std::string line = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  WEB_RecordState(line.data(), line.size());
}

void RecordReplayFrame(std::uint32_t frame, const std::string& line) {
  if (EMU_RecordFrame(frame, line, EMU_Display().video.data())) WEB_ReplayReady(kReplayMatch);
  if (EMU_Recording() && replayText.size() >= kMostReplayBytes) {
    EMU_RecordEnd(frame);
    WEB_ReplayReady(kReplayFull);
  }
}

// A frame shown: its state line for a recording page, the pace on the
// page's clock, the new picture and the clock's step.
void ShowFrame(std::uint32_t frame, const std::string& line) {
  if (machine.options.record) WEB_RecordState(line.data(), line.size());
  const std::uint64_t written = NanosecondsSinceStart();
  const std::uint64_t due = HOST_PaceFrame(&machine.pace, written);
  if (due > written) RealSleepUntil(due);
  Changed();
  EMU_FramedStep(frame, NanosecondsSinceStart());
}

// As in the window: the state line at the frame's own time, the pace on
// the page's clock, then the clock's step, the replay's checks, the
// computer pilots' keys and the page's queued ones. A match that ends is
// the page's to store and offer.
void FrameWritten(std::uint32_t frame) {
  const std::string line = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  ShowFrame(frame, line);
  RecordReplayFrame(frame, line);
  PILOT_Frame();
  EMU_FramedDeliver(frame);
  WaitWhileStill();
}

// Online the session takes the frame's boundary, as in the window: the other
// side's keys may send the run back to an earlier frame (this one is then
// dropped), a frame played again is recorded but neither paced nor shown,
// and both sides' keys go in instead of the page's own.
void OnlineFrameWritten(std::uint32_t frame) {
  if (!NET_FrameBegin(frame)) return;
  const std::string line = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  if (NET_Replaying()) {
    EMU_ClockAdvance(machine.framed.step);
  } else {
    ShowFrame(frame, line);
  }
  RecordReplayFrame(frame, line);
  NET_FrameEnd(frame, line);
  WEB_OnlineTick();
}

bool OnlineWaitForKey() {
  const bool stroke = NET_KeyWait();
  machine.lastYield = WEB_Now();
  WEB_OnlineTick();
  return stroke;
}

// The page's timer wakes a key-stroke wait every few milliseconds; what the
// page queued meanwhile goes in at once.
bool WaitForKey() {
  Sleep(kKeyPollMs);
  EMU_FramedKeyWaitEnded(EMU_FramesWritten(), NanosecondsSinceStart());
  WaitWhileStill();
  return true;
}

// A scripted run's frame: its state line for the page, which goes on
// drawing meanwhile.
void RecordScripted(std::uint32_t frame) {
  Changed();
  RecordState(frame);
  KeepPageResponsive();
}

// A run on the page's keys is recorded into the program's memory, for the
// page to keep and offer after each match and at the end.
// An online run's replay takes the host's date, so that both sides' are
// the same.
void StartReplay(const WEB_Options& options, const std::string& date) {
  replayText.clear();
  EMU_ReplayWriter writer;
  writer.text = &replayText;
  EMU_RecordBegin(writer, HOST_SpeedWord(options.pace, options.rate), machine.framed.step, date);
}

EMU_Host HostOf(const WEB_Options& options) {
  EMU_Host host = options.scripted ? EMU_ScriptedHost(&machine.options.script)
                                   : EMU_Host{.unitsPerSecond = kUnitsPerSecond,
                                              .now = EMU_ClockNow,
                                              .sleepUntil = SleepUntil,
                                              .hold = KeepPageAlive,
                                              .frameWritten = FrameWritten,
                                              .waitForKey = WaitForKey};
  if (options.online.mode != WEB_OnlineMode::None) {
    host.frameWritten = OnlineFrameWritten;
    host.waitForKey = OnlineWaitForKey;
    host.quitAsked = NET_QuitDelivered;
  }
  host.displayChanged = DisplayChanged;
  host.console = WEB_Console;
  return host;
}

// An online run opens before the PC starts: through the relay to the other
// side, whose welcome gives the replay's date.
std::optional<NET_Peer> OpenOnline(const WEB_Options& options) {
  if (options.online.mode == WEB_OnlineMode::None) return NET_Peer{};
  NET_Peer peer;
  if (!WEB_OnlineConnect(options.online, &peer)) return std::nullopt;
  return peer;
}
}  // namespace

// ---- the page's side ----------------------------------------------------------------

EMU_RunEnd WEB_RunProgram(const WEB_Options& options) {
  // The page may be hidden or without the focus from the start.
  const bool hidden = machine.hidden;
  const bool away = machine.away;
  const std::uint32_t serial = machine.serial;
  machine = Machine{};
  machine.serial = serial + 1;  // the picture of a run before is not this one's
  machine.options = options;
  machine.options.script.atFrame = RecordScripted;
  // The pilots press their keys as the script's events come, as the runner's.
  machine.options.script.afterStep = [](std::uint32_t) { PILOT_Frame(); };
  machine.pace.mode = options.pace;
  machine.pace.rate = options.rate;
  const std::optional<NET_Peer> peer = OpenOnline(options);
  if (!peer) return EMU_RunEnd{.status = kExitOnline, .ending = EMU_Ending::Stopped, .message = {}};
  EMU_PowerOn(HostOf(options), options.memory);
  if (!options.scripted) {
    machine.framed.step = HOST_PaceStep(options.pace, options.rate);
    machine.framed.stepped = EMU_RecordStep;
    EMU_FramedStart(&machine.framed);
    StartReplay(options, peer->date);
  }
  if (WEB_IsOnline()) NET_SessionStart(WEB_OnlineSession(options.online, *peer));
  PILOT_Start(options.pilots);
  WEB_ResetPads();
  machine.start = WEB_Now();
  machine.lastYield = machine.start;
  machine.hidden = hidden;
  machine.away = away;
  FollowStill();
  EMU_RunEnd end = EMU_RunProgram();
  if (WEB_IsOnline()) WEB_OnlineEnded(end);
  if (EMU_Recording()) {
    EMU_RecordEnd(EMU_FramesWritten());
    WEB_ReplayReady(kReplayEnded);
  }
  EMU_FramedEnd();
  // The run's pause ends with it.
  machine.paused = machine.pauseKey = machine.still = false;
  Changed();
  return end;
}

void WEB_SetHidden(bool hidden) {
  machine.hidden = hidden;
  FollowStill();
}

bool WEB_Still() { return machine.still; }
bool WEB_PageIsHidden() { return machine.hidden; }
void WEB_PictureChanged() { Changed(); }

extern "C" {
const char* WEB_StateLine() {
  stateLine = EMU_StateLine(EMU_FramesWritten(), EMU_Ticks(), EMU_Display().mode);
  return stateLine.c_str();
}

const std::uint8_t* WEB_TakePicture() {
  if (pictureSerial != machine.serial) {
    if (EMU_Display().mode == kModeGraphics) {
      HOST_ToArgb(EMU_Display().video.data(), EMU_Display().registers.data(), argbPicture.data());
    } else {
      argbPicture.fill(0xFF000000U);
    }
    if (machine.paused) {
      HOST_DrawPauseMark(argbPicture.data(), kScreenWidth, kScreenWidth, kScreenHeight);
    }
    WEB_DrawPlaybackMark(argbPicture.data());
    WEB_DrawOnlineNote(argbPicture.data());
    for (std::size_t i = 0; i < kScreenBytes; ++i) {
      const std::uint32_t c = argbPicture[i];
      picture[i * 4] = static_cast<std::uint8_t>(c >> 16);
      picture[i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
      picture[i * 4 + 2] = static_cast<std::uint8_t>(c);
      picture[i * 4 + 3] = 0xFF;
    }
    pictureSerial = machine.serial;
  }
  return picture.data();
}

std::uint32_t WEB_PictureSerial() {
  WEB_FollowOnlineNote();
  return machine.serial;
}
const char* WEB_ReplayText() { return replayText.c_str(); }
std::uint32_t WEB_ReplayLength() { return static_cast<std::uint32_t>(replayText.size()); }
std::uint32_t WEB_FramesPresented() { return EMU_FramesWritten(); }
int WEB_InMatch() { return EMU_BiosOwnsKeyboard() ? 0 : 1; }
void WEB_PageHidden(int hidden) { WEB_SetHidden(hidden != 0); }

// Only a program that shows its graphics pauses (as the window), so the
// Pause key does nothing in text mode.
void WEB_TogglePause() {
  if (EMU_Display().mode != kModeGraphics) return;
  machine.pauseKey = !machine.pauseKey;
  FollowStill();
}

void WEB_PageFocused(int focused) {
  machine.away = focused == 0;
  FollowStill();
}

int WEB_Paused() { return machine.paused ? 1 : 0; }
}
