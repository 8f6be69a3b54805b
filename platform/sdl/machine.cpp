// The windowed PC: the emulated PC (platform/emu/machine.h) on the program's
// thread, with the hooks of a window. Its display is copied for the main
// thread, which shows the newest copy at its own refresh; its clock is the
// host's steady clock less the time the host kept it paused; a key-stroke
// wait sleeps until the main thread's keys or its quit wake it.
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "pilot/pilot.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/host/pads.h"
#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

// Where the window's two threads meet: everything that crosses is here.
//
// | member                | written by               | read by                   | lock   |
// |-----------------------|--------------------------|---------------------------|--------|
// | wakeEvent, start      | main, before the program | both                      | none * |
// | display               | program: Publish (mode,  | main: WINDOW_TakeDisplay  | lock   |
// |                       | colours, frames)         |                           |        |
// | wakePending           | program: PostWake        | main: WINDOW_WakeHandled  | lock   |
// | paused, pauseSince,   | main: WINDOW_SetPaused,  | program: Now, SleepUntil, | lock   |
// | pausedTotal           | WINDOW_RequestQuit       | WaitWhilePaused           |        |
// | quit                  | main: WINDOW_RequestQuit | program: QuitAsked, waits | lock   |
// | ended, exitCalled     | program: Ended           | main: WINDOW_ProgramEnded | lock   |
// | (a key stroke queued) | main: BIOS, WakeForKey   | program: WaitForKey       | lock   |
// |                       | program: a pilot's keys  |                           |        |
// * fixed before the program's thread starts.
//
// `signal` is the program thread's one wake-up: it waits on it while paused
// and for a key stroke, and the main thread notifies it at a pause's end, a
// queued stroke and its request to end. The main thread's wake-up is the SDL
// event `wakeEvent`, posted on a new display and at the end of the run.
//
// Key bytes themselves reach the PC through the emulated keyboard
// (platform/emu/keyboard.h, key_sources.h): the main thread delivers them
// as interrupts under the keyboard's own lock, where the program's handler
// or the BIOS routine takes them. The computer pilots press theirs from the
// program's thread, in FrameWritten, through the same key sources, whose
// lock keeps their counts and the keyboard's bytes whole against the main
// thread's; a stroke they queue calls WakeForKey as the main thread's do.
// `lock` may be held while the keyboard's lock is taken (WaitForKey asks
// the queue), never the other way round: the BIOS calls WakeForKey after
// it has let go of its lock.
struct Bridge {
  std::mutex lock;
  std::condition_variable signal;
  std::uint32_t wakeEvent = 0;
  Clock::time_point start;
  WINDOW_Display display;
  bool wakePending = false;
  bool paused = false;
  Clock::time_point pauseSince;   // when the current pause began
  Clock::duration pausedTotal{};  // all earlier pauses
  bool quit = false;
  bool ended = false;
  bool exitCalled = false;
};
Bridge bridge;

// The program thread's own: its display pace.
HOST_Pace pace;

// Posts the main thread's wake-up, unless one is already on its way.
void PostWake() {
  {
    std::lock_guard guard(bridge.lock);
    if (bridge.wakePending) return;
    bridge.wakePending = true;
  }
  SDL_Event event{};
  event.type = bridge.wakeEvent;
  SDL_PushEvent(&event);
}

// Publishes the program's video state to the main thread.
void Publish() {
  {
    std::lock_guard guard(bridge.lock);
    bridge.display.vga = EMU_Display();
    ++bridge.display.serial;
  }
  PostWake();
}

// Under the lock, so that a waiter either sees the stroke or is waiting.
void WakeForKey() {
  std::lock_guard guard(bridge.lock);
  bridge.signal.notify_all();
}

// The program's thread sleeps until each change of the retrace bit, and a
// frame is presented the moment the retrace ends, so how late the host wakes
// it is how late the frame comes. Its timers get 1 us of slack instead of
// 50, and it asks the scheduler for a short slice (Linux 6.12 and later),
// so that on a busy processor it does not wait for another task's whole
// slice (about 3 ms) to run: it runs for tens of microseconds per wake-up.
// Where the host does not allow either, the program runs as it is.
#ifdef __linux__
// The kernel's struct sched_attr in its first version (48 bytes); the C
// library declares neither it nor the calls.
struct SchedulingAttributes {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;
  std::uint64_t deadline;
  std::uint64_t period;
};
static_assert(sizeof(SchedulingAttributes) == 48);
#endif

void AskForPromptWakeUps() {
#ifdef __linux__
  constexpr unsigned long kSlackNanoseconds = 1000;
  constexpr std::uint64_t kSliceNanoseconds = 100000;  // the shortest the kernel grants
  prctl(PR_SET_TIMERSLACK, kSlackNanoseconds, 0, 0, 0);
  SchedulingAttributes attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return;
  if (attributes.policy != SCHED_OTHER) return;  // a policy the user set stays, nice as well
  attributes.size = sizeof attributes;
  attributes.flags = 0;
  attributes.runtime = kSliceNanoseconds;
  syscall(SYS_sched_setattr, 0, &attributes, 0);
#endif
}

// The PC's own time in nanoseconds: the steady clock less the start and
// every span spent paused.
std::uint64_t Now() {
  Clock::time_point now = Clock::now();
  Clock::duration since{};
  {
    std::lock_guard guard(bridge.lock);
    if (bridge.paused) now = bridge.pauseSince;
    since = now - bridge.start - bridge.pausedTotal;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

void SleepUntil(std::uint64_t time) {
  Clock::time_point origin;
  {
    std::lock_guard guard(bridge.lock);
    origin = bridge.start + bridge.pausedTotal;
  }
  std::this_thread::sleep_until(origin + std::chrono::nanoseconds(time));
}

std::uint64_t FrameDue(std::uint64_t now) { return HOST_PaceFrame(&pace, now); }

// The program's thread stops here while the host keeps the PC paused; the
// host's request to end lets it through.
void WaitWhilePaused() {
  std::unique_lock lock(bridge.lock);
  bridge.signal.wait(lock, [] { return !bridge.paused || bridge.quit; });
}

// The computer pilots look at the frame once it is on its way to the main
// thread, and hold their keys for the next one.
void FrameWritten(std::uint32_t) {
  WINDOW_NoteFrame();
  Publish();
  PILOT_Frame();
}

// Once the request to end has been delivered no key can be expected any
// more: the wait then reads as stroke 0.
bool WaitForKey() {
  std::unique_lock lock(bridge.lock);
  if (bridge.quit) return false;
  bridge.signal.wait(lock, [] { return bridge.quit || EMU_KeyStrokeQueued(); });
  return true;
}

bool QuitAsked() {
  std::lock_guard guard(bridge.lock);
  return bridge.quit;
}

void WriteConsole(const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void Ended(bool exitCalled) {
  {
    std::lock_guard guard(bridge.lock);
    bridge.ended = true;
    bridge.exitCalled = exitCalled;
  }
  SDL_Event event{};
  event.type = bridge.wakeEvent;
  SDL_PushEvent(&event);
}
}  // namespace

// ---- the main thread's side ---------------------------------------------------

void WINDOW_StartMachine(std::uint32_t wakeEvent, HOST_PaceMode mode, std::uint32_t rate,
                         const PILOT_Options& pilots) {
  bridge.wakeEvent = wakeEvent;
  pace = HOST_Pace{};
  pace.mode = mode;
  pace.rate = rate;
  const EMU_Host host{.now = Now,
                      .sleepUntil = SleepUntil,
                      .frameDue = FrameDue,
                      .hold = WaitWhilePaused,
                      .started = AskForPromptWakeUps,
                      .displayChanged = Publish,
                      .frameWritten = FrameWritten,
                      .waitForKey = WaitForKey,
                      .quitAsked = QuitAsked,
                      .console = WriteConsole};
  EMU_PowerOn(host, kDefaultFreeMemory);
  PILOT_Start(pilots);
  HOST_ResetPads();
  EMU_SetKeyStrokeNotifier(WakeForKey);
  bridge.start = Clock::now();
  WINDOW_StartFrameTimes();
  Publish();
}

int WINDOW_RunProgram() {
  const EMU_RunEnd end = EMU_RunProgram();
  if (end.ending == EMU_Ending::Failed) {
    std::fprintf(stderr, "starduel: the program stopped: %s\n", end.message.c_str());
  }
  std::fflush(stdout);
  WINDOW_WriteFrameTimes();
  Ended(end.ending == EMU_Ending::Exited);
  return end.status;
}

bool WINDOW_ProgramEnded() {
  std::lock_guard guard(bridge.lock);
  return bridge.ended;
}

std::string WINDOW_ConsoleText() { return EMU_ConsoleText(); }

bool WINDOW_ExitCalled() {
  std::lock_guard guard(bridge.lock);
  return bridge.exitCalled;
}

// A pause ends with the request, so that the shut-down runs on a clock that
// goes on.
void WINDOW_RequestQuit() {
  {
    std::lock_guard guard(bridge.lock);
    bridge.quit = true;
    if (bridge.paused) bridge.pausedTotal += Clock::now() - bridge.pauseSince;
    bridge.paused = false;
  }
  bridge.signal.notify_all();
}

void WINDOW_SetPaused(bool paused) {
  {
    std::lock_guard guard(bridge.lock);
    if (bridge.paused == paused || (paused && bridge.quit)) return;
    const Clock::time_point now = Clock::now();
    if (paused) {
      bridge.pauseSince = now;
    } else {
      bridge.pausedTotal += now - bridge.pauseSince;
    }
    bridge.paused = paused;
  }
  bridge.signal.notify_all();
}

bool WINDOW_TakeDisplay(WINDOW_Display* display) {
  std::lock_guard guard(bridge.lock);
  if (bridge.display.serial == display->serial) return false;
  *display = bridge.display;
  return true;
}

void WINDOW_WakeHandled() {
  std::lock_guard guard(bridge.lock);
  bridge.wakePending = false;
}
