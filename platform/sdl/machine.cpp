// The windowed PC as the program sees it: video memory and colour registers
// handed to the main thread for display, at the pace the host chose; a VGA
// display clock at 70.0863 Hz for the retrace bit and the BIOS tick count,
// both on the host's steady clock less the time the host kept the PC paused;
// and a key-stroke wait that the main thread wakes.
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/host/pads.h"
#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

// The program's side of the PC; touched only by the program's thread.
struct Machine {
  Clock::time_point start;
  EMU_Vga vga;
  std::optional<bool> lastRetracePoll;
  HOST_Pace pace;
  bool quitDelivered = false;
  std::string console;  // text since the last mode switch
};
Machine machine;

// What the main thread reads: the newest display state.
struct Shared {
  std::mutex lock;
  WINDOW_Display display;
};
Shared shared;

std::uint32_t wakeEventType = 0;
std::atomic<bool> wakePending{false};
std::atomic<bool> quitRequested{false};
std::atomic<bool> programEnded{false};
std::atomic<bool> exitCalled{false};

// Wakes a PC_ReadKeyStroke that waits: every new key stroke and the quit
// request raise the count. The BIOS calls the notifier with its own lock held,
// so the waiter never holds waitLock while it asks the BIOS queue.
std::mutex waitLock;
std::condition_variable waitSignal;
std::uint64_t waitCount = 0;

// The host's pause. While paused the PC's clocks stand still: its time is
// the steady clock less `start` and less every span spent paused.
struct PauseGate {
  std::mutex lock;
  std::condition_variable resumed;
  bool paused = false;
  Clock::time_point since;  // when the current pause began
  Clock::duration total{};  // all earlier pauses
};
PauseGate gate;

void PostWake() {
  if (wakePending.exchange(true)) return;  // one event in flight is enough
  SDL_Event event{};
  event.type = wakeEventType;
  SDL_PushEvent(&event);
}

void WakeWaiter() {
  {
    std::lock_guard guard(waitLock);
    ++waitCount;
  }
  waitSignal.notify_all();
}

// Publishes the program's video state to the main thread.
void Publish() {
  {
    std::lock_guard guard(shared.lock);
    WINDOW_Display& d = shared.display;
    d.vga = machine.vga;
    ++d.serial;
  }
  PostWake();
}

// The host's quit request leaves the program exactly once; the shut-down
// that follows runs its waits and presents undisturbed.
void CheckQuit() {
  if (machine.quitDelivered || !quitRequested.load()) return;
  machine.quitDelivered = true;
  throw PC_HostQuit{};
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

// The steady-clock moment at which the PC's own time was 0: program start,
// moved on by the pauses.
Clock::time_point Origin() {
  std::lock_guard guard(gate.lock);
  return machine.start + gate.total;
}

// The PC's own time.
std::uint64_t NanosecondsSinceStart() {
  Clock::time_point now = Clock::now();
  Clock::duration paused{};
  {
    std::lock_guard guard(gate.lock);
    if (gate.paused) now = gate.since;
    paused = gate.total;
  }
  const auto elapsed = now - machine.start - paused;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// The program's thread stops here while the host keeps the PC paused; the
// host's quit request lets it through.
void WaitWhilePaused() {
  std::unique_lock lock(gate.lock);
  gate.resumed.wait(lock, [] { return !gate.paused || quitRequested.load(); });
}

// The first moment at which the dot count reaches dot.
Clock::time_point TimeOfDot(std::uint64_t dot) {
  return Origin() + std::chrono::nanoseconds(EMU_NanosecondsOfDot(dot));
}

// A frame waits until the display's pace takes it.
void AwaitPace() {
  const std::uint64_t now = NanosecondsSinceStart();
  const std::uint64_t at = HOST_PaceFrame(&machine.pace, now);
  if (at > now) std::this_thread::sleep_until(Origin() + std::chrono::nanoseconds(at));
}
}  // namespace

// ---- the main thread's side ---------------------------------------------------

void WINDOW_StartMachine(std::uint32_t wakeEvent, HOST_PaceMode pace, std::uint32_t rate) {
  wakeEventType = wakeEvent;
  machine.pace = HOST_Pace{};
  machine.pace.mode = pace;
  machine.pace.rate = rate;
  EMU_Reset(kDefaultFreeMemory);
  HOST_ResetPads();
  EMU_SetKeyStrokeNotifier(WakeWaiter);
  machine.start = Clock::now();
  WINDOW_StartFrameTimes();
  Publish();
}

int WINDOW_RunProgram() {
  AskForPromptWakeUps();
  int status = 0;
  try {
    status = SHELL_Main();
  } catch (const PC_ProgramExit& e) {
    status = e.code;
    exitCalled = true;
  } catch (const PC_HostQuit&) {
    status = 0;  // SHELL_Main leaves through its shut-down; nothing is left to run
  } catch (const std::exception& e) {
    std::fprintf(stderr, "starduel: the program stopped: %s\n", e.what());
    status = 1;
  }
  std::fflush(stdout);
  WINDOW_WriteFrameTimes();
  programEnded = true;
  SDL_Event event{};
  event.type = wakeEventType;
  SDL_PushEvent(&event);
  return status;
}

bool WINDOW_ProgramEnded() { return programEnded.load(); }

bool WINDOW_ExitCalled() { return exitCalled.load(); }

std::string WINDOW_ConsoleText() { return machine.console; }

// A pause ends with the request, so that the shut-down runs on a clock that
// goes on.
void WINDOW_RequestQuit() {
  {
    std::lock_guard guard(gate.lock);
    quitRequested = true;
    if (gate.paused) gate.total += Clock::now() - gate.since;
    gate.paused = false;
  }
  gate.resumed.notify_all();
  WakeWaiter();
}

void WINDOW_SetPaused(bool paused) {
  {
    std::lock_guard guard(gate.lock);
    if (gate.paused == paused || (paused && quitRequested.load())) return;
    const Clock::time_point now = Clock::now();
    if (paused) {
      gate.since = now;
    } else {
      gate.total += now - gate.since;
    }
    gate.paused = paused;
  }
  gate.resumed.notify_all();
}

bool WINDOW_TakeDisplay(WINDOW_Display* display) {
  std::lock_guard guard(shared.lock);
  if (shared.display.serial == display->serial) return false;
  *display = shared.display;
  return true;
}

void WINDOW_WakeHandled() { wakePending = false; }

// ---- the PC services ------------------------------------------------------------

void PC_SetVideoMode(std::uint8_t mode) {
  EMU_SetVideoMode(&machine.vga, mode);
  machine.console.clear();
  Publish();
}

std::uint8_t PC_VideoMode() { return machine.vga.mode; }

void PC_LoadColourRegisters(const std::uint8_t* table) {
  EMU_LoadColourRegisters(&machine.vga, table);
  Publish();
}

const std::uint8_t* PC_ColourRegisters() { return machine.vga.registers.data(); }

// Waits only for the pace, never for the host display: the main thread
// shows the newest frame at its own refresh, so frames it has no time for
// are simply not shown.
void PC_WriteVideoMemory(const std::uint8_t* pixels) {
  WaitWhilePaused();
  CheckQuit();
  AwaitPace();
  WaitWhilePaused();
  WINDOW_NoteFrame();
  std::memcpy(machine.vga.video.data(), pixels, kScreenBytes);
  Publish();
}

const std::uint8_t* PC_VideoMemory() { return machine.vga.video.data(); }

// The retrace runs through the last two lines of every refresh period,
// counted from program start. A poll that would repeat the previous answer
// sleeps until the bit changes and returns the changed bit.
bool PC_RetraceActive() {
  WaitWhilePaused();
  CheckQuit();
  const EMU_RetracePoll poll = EMU_PollRetrace(EMU_DotsAt(NanosecondsSinceStart()), kRefreshDots,
                                               kRetraceDots, machine.lastRetracePoll);
  if (poll.waitUntil) std::this_thread::sleep_until(TimeOfDot(*poll.waitUntil));
  return poll.active;
}

bool PC_KeyStrokeWaiting() {
  WaitWhilePaused();
  CheckQuit();
  return EMU_KeyStrokeQueued();
}

// Waits for a key stroke. Once the quit request has been delivered no key
// can be expected any more, so an empty queue then reads as stroke 0.
std::uint16_t PC_ReadKeyStroke() {
  WaitWhilePaused();
  CheckQuit();
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard guard(waitLock);
      seen = waitCount;
    }
    if (const auto stroke = EMU_TakeKeyStroke()) return *stroke;
    CheckQuit();
    if (machine.quitDelivered) return 0;
    std::unique_lock lock(waitLock);
    waitSignal.wait(lock, [seen] { return waitCount != seen; });
  }
}

std::uint32_t PC_Ticks() {
  WaitWhilePaused();
  return EMU_TicksAt(NanosecondsSinceStart(), 1000000000U);
}

void PC_ConsoleWrite(const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
  machine.console.append(text, length);
}

void PC_Exit(int code) { throw PC_ProgramExit{code}; }
