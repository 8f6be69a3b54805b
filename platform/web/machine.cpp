// The browser's PC as the program sees it. Its clock is the page's, less
// the time the PC stood still (the page hidden or paused): a VGA display at
// 70.0863 Hz for the retrace bit and the BIOS tick count, and the window's
// pace for presented frames.
// Every wait suspends the program until the page's timer or message wakes
// it; a program that never waits is still suspended every few milliseconds,
// so that the page goes on drawing and taking keys. A scripted run replaces
// the page's clock and keys by the runner's virtual clock and key script.
#include <array>
#include <cmath>
#include <cstring>

#include "platform/emu/key_sources.h"
#include "platform/host/argb.h"
#include "platform/host/pads.h"
#include "platform/host/pause_mark.h"
#include "platform/web/web.h"

namespace {

constexpr double kNanosecondsPerMs = 1e6;

// A program that never waits is suspended this often, so that the page
// stays responsive; a message wakes it again within microseconds.
constexpr double kYieldEveryMs = 8.0;
// Waits shorter than this are spent polling the clock: a page's timer does
// not wake sooner than about a millisecond.
constexpr double kShortestSleepMs = 1.0;
constexpr double kStillPollMs = 100.0;
constexpr double kKeyPollMs = 4.0;

struct StopRun {};  // a scripted run's --frames, or a key no event can give

struct Machine {
  WEB_Options options;
  EMU_Vga vga;
  std::uint32_t frames = 0;
  std::uint32_t serial = 0;  // changes with every new picture
  std::optional<bool> lastRetracePoll;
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
  // The scripted run's virtual clock and its next script event.
  std::uint64_t clock = 0;
  std::size_t nextEvent = 0;
  bool quitRequested = false;
  bool quitDelivered = false;
};
Machine machine;

std::array<std::uint32_t, kScreenBytes> argbPicture{};
std::array<std::uint8_t, kScreenBytes * 4> picture{};
std::uint32_t pictureSerial = ~0U;  // the serial the picture was made for
std::string stateLine;

void Changed() { ++machine.serial; }

// ---- the page's clock ----------------------------------------------------------

// The PC's own time: the page's clock less the time it stood still.
std::uint64_t NanosecondsSinceStart() {
  const double now = machine.still ? machine.stillSince : WEB_Now();
  const double ms = now - machine.start - machine.stillTotal;
  return ms > 0 ? static_cast<std::uint64_t>(ms * kNanosecondsPerMs) : 0;
}

void Yield() {
  WEB_Yield();
  machine.lastYield = WEB_Now();
}

// While the page is hidden or paused the program sleeps and its clock
// stands still.
void WaitWhileStill() {
  while (machine.still) {
    WEB_Sleep(kStillPollMs);
    machine.lastYield = WEB_Now();
  }
}

// Stops or restarts the PC's clocks as the page is hidden or paused. A
// scripted run does not pause: its keys and its clock are the script's, so
// neither the page's keys nor its focus reach it. Stopping lets go of every
// key the keyboard and the controllers hold; keys pressed while the PC
// stands still do not reach it.
void FollowStill() {
  const bool paused = !machine.options.scripted && machine.vga.mode == kModeGraphics &&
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
    EMU_SourceReleaseAll(EMU_KeySource::Keyboard);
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

// Suspends the program until the PC's clock reaches the moment: on the
// page's timer while it is far, then polling the clock.
void SleepUntil(std::uint64_t nanoseconds) {
  for (;;) {
    WaitWhileStill();
    const std::uint64_t now = NanosecondsSinceStart();
    if (now >= nanoseconds) return;
    const double ms = static_cast<double>(nanoseconds - now) / kNanosecondsPerMs;
    if (ms >= kShortestSleepMs) {
      WEB_Sleep(std::floor(ms));
      machine.lastYield = WEB_Now();
    } else if (WEB_Now() - machine.lastYield >= kYieldEveryMs) {
      Yield();
    }
  }
}

// A frame waits until the display's pace takes it.
void AwaitPace() {
  const std::uint64_t now = NanosecondsSinceStart();
  const std::uint64_t at = HOST_PaceFrame(&machine.pace, now);
  if (at > now) SleepUntil(at);
  KeepPageResponsive();
}

// The BIOS tick count of the PC's clock; never suspends the program, so
// that the page may ask for it between two of its events.
std::uint32_t Ticks() {
  if (machine.options.scripted) return EMU_TicksAt(machine.clock, kUnitsPerSecond);
  return EMU_TicksAt(NanosecondsSinceStart(), 1000000000U);
}

// ---- the scripted run, as the runner's machine ------------------------------------

void DeliverEvents(std::uint32_t frame) {
  if (HL_PlayEvents(machine.options.script, &machine.nextEvent, frame))
    machine.quitRequested = true;
}

void CheckQuit() {
  if (machine.quitRequested && !machine.quitDelivered) {
    machine.quitDelivered = true;
    throw PC_HostQuit{};
  }
}

void PresentScripted() {
  const std::uint32_t frame = machine.frames;
  const std::string line = HL_StateLine(frame, Ticks(), machine.vga.mode);
  WEB_RecordState(line.data(), line.size());
  machine.clock += machine.options.frameMicroseconds * kUnitsPerMicrosecond;
  DeliverEvents(frame);
  if (frame >= machine.options.frames) throw StopRun{};
  KeepPageResponsive();
}

const char* const kNoKeyMessage = "the program waits for a key that no script event gives\n";
}  // namespace

// ---- the page's side ----------------------------------------------------------------

int WEB_RunProgram(const WEB_Options& options) {
  // The page may be hidden or without the focus from the start.
  const bool hidden = machine.hidden;
  const bool away = machine.away;
  machine = Machine{};
  machine.options = options;
  machine.pace.mode = options.scripted ? HOST_PaceMode::Unlimited : options.pace;
  machine.pace.rate = options.rate;
  EMU_Reset(options.memory);
  WEB_ResetPads();
  machine.start = WEB_Now();
  machine.lastYield = machine.start;
  machine.hidden = hidden;
  machine.away = away;
  FollowStill();
  if (options.scripted) DeliverEvents(0);
  int status = 0;
  try {
    status = SHELL_Main();
  } catch (const PC_ProgramExit& e) {
    status = e.code;
  } catch (const StopRun&) {
    status = kExitStopped;
  }
  return status;
}

void WEB_SetHidden(bool hidden) {
  machine.hidden = hidden;
  FollowStill();
}

bool WEB_Still() { return machine.still; }

extern "C" {
const char* WEB_StateLine() {
  stateLine = HL_StateLine(machine.frames, Ticks(), machine.vga.mode);
  return stateLine.c_str();
}

const std::uint8_t* WEB_TakePicture() {
  if (pictureSerial != machine.serial) {
    if (machine.vga.mode == kModeGraphics) {
      HOST_ToArgb(machine.vga.video.data(), machine.vga.registers.data(), argbPicture.data());
    } else {
      argbPicture.fill(0xFF000000U);
    }
    if (machine.paused) {
      HOST_DrawPauseMark(argbPicture.data(), kScreenWidth, kScreenWidth, kScreenHeight);
    }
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

std::uint32_t WEB_PictureSerial() { return machine.serial; }
std::uint32_t WEB_FramesPresented() { return machine.frames; }
int WEB_InMatch() { return EMU_BiosOwnsKeyboard() ? 0 : 1; }
void WEB_PageHidden(int hidden) { WEB_SetHidden(hidden != 0); }

// Only a program that shows its graphics pauses (as the window), so the
// Pause key does nothing in text mode.
void WEB_TogglePause() {
  if (machine.vga.mode != kModeGraphics) return;
  machine.pauseKey = !machine.pauseKey;
  FollowStill();
}

void WEB_PageFocused(int focused) {
  machine.away = focused == 0;
  FollowStill();
}

int WEB_Paused() { return machine.paused ? 1 : 0; }
}

// ---- the PC services -----------------------------------------------------------------

void PC_SetVideoMode(std::uint8_t mode) {
  EMU_SetVideoMode(&machine.vga, mode);
  if (mode != kModeGraphics) machine.pauseKey = false;
  FollowStill();  // a page without the focus pauses once it shows graphics
  Changed();
}

std::uint8_t PC_VideoMode() { return machine.vga.mode; }

void PC_LoadColourRegisters(const std::uint8_t* table) {
  EMU_LoadColourRegisters(&machine.vga, table);
  Changed();
}

const std::uint8_t* PC_ColourRegisters() { return machine.vga.registers.data(); }

// The page shows the newest frame on its next animation frame; frames it
// has no time for are not shown.
void PC_WriteVideoMemory(const std::uint8_t* pixels) {
  if (machine.options.scripted) {
    CheckQuit();
  } else {
    WaitWhileStill();
    AwaitPace();
  }
  std::memcpy(machine.vga.video.data(), pixels, kScreenBytes);
  ++machine.frames;
  Changed();
  if (machine.options.scripted) PresentScripted();
}

const std::uint8_t* PC_VideoMemory() { return machine.vga.video.data(); }

// The retrace runs through the last two lines of every refresh period. A
// poll that would repeat the previous answer waits until the bit changes:
// the page's clock is too coarse (0.1 ms) to poll for a 64 us retrace, so
// the moment of the change is computed and slept to.
bool PC_RetraceActive() {
  if (machine.options.scripted) {
    CheckQuit();
    const EMU_RetracePoll poll =
        EMU_PollRetrace(machine.clock, kRefreshDots * kUnitsPerDot, kRetraceDots * kUnitsPerDot,
                        machine.lastRetracePoll);
    if (poll.waitUntil) machine.clock = *poll.waitUntil;
    return poll.active;
  }
  KeepPageResponsive();
  const EMU_RetracePoll poll = EMU_PollRetrace(EMU_DotsAt(NanosecondsSinceStart()), kRefreshDots,
                                               kRetraceDots, machine.lastRetracePoll);
  if (poll.waitUntil) SleepUntil(EMU_NanosecondsOfDot(*poll.waitUntil));
  return poll.active;
}

bool PC_KeyStrokeWaiting() {
  if (machine.options.scripted) {
    CheckQuit();
  } else {
    KeepPageResponsive();
  }
  return EMU_KeyStrokeQueued();
}

std::uint16_t PC_ReadKeyStroke() {
  if (machine.options.scripted) {
    CheckQuit();
    if (const auto stroke = EMU_TakeKeyStroke()) return *stroke;
    // Nothing queued, and no frame can pass while the program waits.
    WEB_Console(kNoKeyMessage, std::strlen(kNoKeyMessage));
    throw StopRun{};
  }
  for (;;) {
    WaitWhileStill();
    if (const auto stroke = EMU_TakeKeyStroke()) return *stroke;
    WEB_Sleep(kKeyPollMs);
    machine.lastYield = WEB_Now();
  }
}

std::uint32_t PC_Ticks() {
  if (!machine.options.scripted) KeepPageResponsive();
  return Ticks();
}

void PC_ConsoleWrite(const char* text, std::size_t length) { WEB_Console(text, length); }

void PC_Exit(int code) { throw PC_ProgramExit{code}; }
