// The windowed PC: the emulated PC (platform/emu/machine.h) on the program's
// thread, with the hooks of a window. Its display is copied for the main
// thread, which shows the newest copy at its own refresh. Its clock is the
// runner's virtual clock (platform/emu/framed.h): each presented frame adds
// the pace's period and a wait jumps to its end, while the real clock (the
// host's steady clock less the time the host kept it paused) only decides
// when a frame is shown and how long a wait lasts. The main thread's keys
// and its request to end are queued and go in at the next frame boundary,
// or at once while the program waits for a key stroke.
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pilot/pilot.h"
#include "platform/emu/framed.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/recorder.h"
#include "platform/emu/scripted.h"
#include "platform/host/note_mark.h"
#include "platform/host/pads.h"
#include "platform/net/connect.h"
#include "platform/net/local_keys.h"
#include "platform/net/session.h"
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
// | paused, pauseSince,   | main: WINDOW_SetPaused,  | program: RealNow,         | lock   |
// | pausedTotal           | WINDOW_RequestQuit       | RealSleepUntil,           |        |
// |                       |                          | WaitWhilePaused           |        |
// | quit                  | main: WINDOW_RequestQuit | program: TakeQuit, waits  | lock   |
// | ended, exitCalled     | program: Ended           | main: WINDOW_ProgramEnded | lock   |
// | (host key events)     | main: keys, controllers  | program: FrameWritten,    | queue's|
// |                       | (EMU_HostKey ...)        | WaitForKey                | own ** |
// | (a key stroke queued) | program: deliveries,     | program: WaitForKey       | lock   |
// |                       | a pilot's keys           |                           |        |
// * fixed before the program's thread starts.
// ** the queue of platform/emu/framed.cpp; the main thread calls WakeForKey
// after queueing, so a waiting program looks at it.
//
// `signal` is the program thread's one wake-up: it waits on it while paused
// and for a key stroke, and the main thread notifies it at a pause's end, a
// queued stroke and its request to end. The main thread's wake-up is the SDL
// event `wakeEvent`, posted on a new display and at the end of the run.
//
// Key bytes themselves reach the PC through the emulated keyboard
// (platform/emu/keyboard.h, key_sources.h), only ever from the program's
// thread: the queued host events and then the computer pilots' keys at a
// frame boundary, the queued events alone in a wait for a key. `lock` may
// be held while the keyboard's or the queue's lock is taken (WaitForKey
// asks both), never the other way round: the BIOS calls WakeForKey after
// it has let go of its lock, and the queue is delivered without `lock`.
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

// The program thread's own: its display pace, the run's framed options,
// whether the host's request to end has gone in, and the state record
// (whether writing it failed).
struct Program {
  HOST_Pace pace;
  EMU_FramedOptions framed;
  bool quit = false;
  bool recordFailed = false;
  // Online: the run's options, the session's, and the note the window shows.
  WINDOW_Online online;
  NET_SessionOptions session;
  std::string note;
  std::string waiting;  // the title's words before the run
  WINDOW_Options options;
};
Program program;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;
File stateRecord;

void WriteRecordLine(const File& file, const std::string& line) {
  if (!file) return;
  if (std::fputs(line.c_str(), file.get()) < 0 || std::fputc('\n', file.get()) == EOF) {
    program.recordFailed = true;
  }
}

// A record is whole only once it is closed without an error.
void CloseRecord(File* file) {
  if (!*file) return;
  const bool failed = std::ferror(file->get()) != 0;
  if (std::fclose(file->release()) != 0 || failed) program.recordFailed = true;
}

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

bool Online() { return program.online.mode != WINDOW_OnlineMode::None; }

// Publishes the program's video state to the main thread, and online the
// rule of the screen shown.
void Publish() {
  // The note is made before the lock is taken: the main thread waits on it.
  std::string note;
  if (Online()) note = !program.note.empty() ? program.note : NET_ScreenNote(program.session.side);
  {
    std::lock_guard guard(bridge.lock);
    bridge.display.vga = EMU_Display();
    if (Online()) {
      bridge.display.waiting = program.waiting;
      bridge.display.note = std::move(note);
      bridge.display.dropped = NET_DroppedPresses();
    }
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

// The host's real time in nanoseconds: the steady clock less the start and
// every span spent paused.
std::uint64_t RealNow() {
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

void RealSleepUntil(std::uint64_t time) {
  Clock::time_point origin;
  {
    std::lock_guard guard(bridge.lock);
    origin = bridge.start + bridge.pausedTotal;
  }
  std::this_thread::sleep_until(origin + std::chrono::nanoseconds(time));
}

// A frame played again online is not shown: its waits take no real time.
void SleepUntil(std::uint64_t time) {
  if (Online() && NET_Replaying()) {
    EMU_ClockJumpTo(time);
    return;
  }
  RealSleepUntil(EMU_FramedWait(time));
}

// The program's thread stops here while the host keeps the PC paused; the
// host's request to end lets it through.
void WaitWhilePaused() {
  std::unique_lock lock(bridge.lock);
  bridge.signal.wait(lock, [] { return !bridge.paused || bridge.quit; });
}

// The host's request to end goes in at a frame boundary as its keys do,
// as the runner's quit event does.
void TakeQuit(std::uint32_t frame) {
  if (program.quit) return;
  {
    std::lock_guard guard(bridge.lock);
    if (!bridge.quit) return;
  }
  program.quit = true;
  EMU_RecordEvent({frame, EMU_ScriptEvent::Kind::Quit});
}

void SetNote(const std::string& note) {
  program.note = HOST_NoteText(note);
  Publish();
}

constexpr const char* kOtherLeft = "the other player left the online run";

// The other player's leave is said over the picture as soon as it goes in,
// while the picture is still the game's: the program's shut-down that
// follows leaves the graphics mode.
void NoteOtherLeft() {
  const std::optional<std::uint8_t> left = NET_LeftBy();
  if (!left || *left == program.session.side || !program.note.empty()) return;
  SetNote(kOtherLeft);
}

// At the frame's own time its state line, as the runner takes it; then the
// frame waits for the pace on the real clock and goes to the main thread,
// the clock moves on by the pace's step, the replay takes the step and the
// frame's checks (after the frame is shown, so that its writes do not hold
// the frame back), the computer pilots look at the frame and hold their
// keys for the next one, and the host's queued events follow them, in the
// runner's order.
// Online the session takes the frame's boundary: the other side's keys may
// send the run back to an earlier frame (this one is then dropped), a frame
// played again is recorded but neither paced nor shown, and both sides'
// keys go in instead of the window's own.
void OnlineFrameWritten(std::uint32_t frame) {
  if (!NET_FrameBegin(frame)) return;
  const std::string stateLine = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  if (NET_Replaying()) {
    EMU_ClockAdvance(program.framed.step);
  } else {
    const std::uint64_t written = RealNow();
    const std::uint64_t due = HOST_PaceFrame(&program.pace, written);
    if (due > written) RealSleepUntil(due);
    WINDOW_NoteFrame();
    Publish();
    EMU_FramedStep(frame, RealNow());
  }
  EMU_RecordFrame(frame, stateLine, EMU_Display().video.data());
  NET_FrameEnd(frame, stateLine);
  NoteOtherLeft();
}

void FrameWritten(std::uint32_t frame) {
  if (Online()) {
    OnlineFrameWritten(frame);
    return;
  }
  std::string stateLine;
  if (stateRecord || EMU_Recording()) {
    stateLine = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  }
  WriteRecordLine(stateRecord, stateLine);
  const std::uint64_t written = RealNow();
  const std::uint64_t due = HOST_PaceFrame(&program.pace, written);
  if (due > written) RealSleepUntil(due);
  WaitWhilePaused();
  WINDOW_NoteFrame();
  Publish();
  EMU_FramedStep(frame, RealNow());
  EMU_RecordFrame(frame, stateLine, EMU_Display().video.data());
  PILOT_Frame();
  EMU_FramedDeliver(frame);
  TakeQuit(frame);
}

// The main thread's events go in as they come, as events of the frame last
// written. Once the request to end has been delivered no key can be
// expected any more: the wait then reads as stroke 0.
bool WaitForKey() {
  if (Online()) {
    const bool stroke = NET_KeyWait();
    NoteOtherLeft();
    return stroke;
  }
  if (program.quit) return false;
  {
    std::unique_lock lock(bridge.lock);
    bridge.signal.wait(lock, [] { return bridge.quit || EMU_HostKeysQueued(); });
  }
  const std::uint32_t frame = EMU_FramesWritten();
  EMU_FramedKeyWaitEnded(frame, RealNow());
  TakeQuit(frame);
  return true;
}

bool QuitAsked() { return Online() ? NET_QuitDelivered() : program.quit; }

bool QuitRequested() {
  std::lock_guard guard(bridge.lock);
  return bridge.quit;
}

// The title's words while the window waits before the run.
void SetWaiting(std::string waiting) {
  program.waiting = std::move(waiting);
  Publish();
}

// Through a relay: the host makes a room and says its code (standard output
// and the title) for the other player to join.
bool ThroughRelay(std::uint64_t deadline, NET_Peer* peer, std::string* error) {
  const WINDOW_Online& online = program.online;
  if (online.mode == WINDOW_OnlineMode::Join) {
    return NET_JoinRoomRun(online.relay, online.room, deadline, QuitRequested, peer, error);
  }
  const auto roomMade = [](const std::string& code) {
    std::printf("starduel: room %s\n", code.c_str());
    std::fflush(stdout);
    SetWaiting("room " + code + ": waiting for the other player");
  };
  return NET_HostRoomRun(online.relay, deadline, QuitRequested, roomMade, peer, error);
}

// Connects to the other side and starts the session; false, with the
// reason said, when the run cannot start.
bool StartOnline(const WINDOW_Options& options) {
  const WINDOW_Online& online = program.online;
  const bool hosting = online.mode == WINDOW_OnlineMode::Host;
  const NET_Address address =
      hosting ? NET_Address{online.listen.empty() ? "127.0.0.1" : online.listen, online.port}
              : online.address;
  const std::string where = address.host + ":" + std::to_string(address.port);
  const std::string doing = !online.relay.host.empty()
                                ? "connecting to the relay at " + NET_AddressText(online.relay)
                            : hosting ? "waiting for the other player on " + where
                                      : "connecting to " + where;
  std::printf("starduel: %s\n", doing.c_str());
  std::fflush(stdout);
  constexpr std::uint64_t kHostWaitNs = 600ULL * 1000000000ULL;
  constexpr std::uint64_t kJoinWaitNs = 30ULL * 1000000000ULL;
  const std::uint64_t deadline = NET_Now() + (hosting ? kHostWaitNs : kJoinWaitNs);
  NET_Peer peer;
  std::string error;
  const bool connected =
      online.relay.host.empty()
          ? (hosting ? NET_HostRun(address, deadline, QuitRequested, &peer, &error)
                     : NET_JoinRun(address, deadline, QuitRequested, &peer, &error))
          : ThroughRelay(deadline, &peer, &error);
  SetWaiting({});
  if (!connected) {
    std::fprintf(stderr, "starduel: %s\n", error.c_str());
    NET_Close();
    return false;
  }
  program.session.side = peer.side;
  program.session.tickNs = NET_DisplayTickNs();
  program.session.quitRequested = QuitRequested;
  NET_ChooseDelays(peer.roundTripUs, online.delay, &program.session);
  std::printf(
      "starduel: online, flying the %s ship; round trip %.1f ms, input delay %u frames "
      "in a match, %u at the menus\n",
      peer.side == 0 ? "first (left)" : "second (right)", peer.roundTripUs / 1000.0,
      program.session.matchDelay, program.session.menuDelay);
  std::fflush(stdout);
  if (std::FILE* replay = WINDOW_ReplayFile(); replay != nullptr) {
    EMU_ReplayWriter writer;
    writer.file = replay;
    EMU_RecordBegin(writer, HOST_SpeedWord(options.pace, options.rate), program.framed.step,
                    peer.date);
  }
  NET_SessionStart(&program.session);
  return true;
}

void Say(const std::string& message) {
  std::fprintf(stderr, "starduel: %s\n", message.c_str());
  SetNote(message);
}

// How an online run ended, in the window's note and on standard error. A
// run ended early closes its connection only once the note is up: the
// close waits a moment for an answer that a lost side never gives.
void ReportOnlineEnd(const EMU_RunEnd& end) {
  if (end.ending == EMU_Ending::Stopped) {
    Say(end.message);
    NET_Close();
    return;
  }
  NET_SessionEnd();
  const std::optional<std::uint8_t> left = NET_LeftBy();
  if (left && *left != program.session.side) Say(kOtherLeft);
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

bool WINDOW_OpenRecords(const WINDOW_Options& options, std::string* error) {
  if (options.stateRecord.empty()) return true;
  stateRecord.reset(std::fopen(options.stateRecord.c_str(), "w"));
  if (stateRecord) return true;
  *error = "cannot write " + options.stateRecord;
  return false;
}

void WINDOW_StartMachine(std::uint32_t wakeEvent, const WINDOW_Options& options) {
  bridge.wakeEvent = wakeEvent;
  program = Program{};
  program.pace.mode = options.pace;
  program.pace.rate = options.rate;
  program.framed.step = HOST_PaceStep(options.pace, options.rate);
  program.framed.queued = WakeForKey;
  program.framed.stepped = EMU_RecordStep;
  const EMU_Host host{.unitsPerSecond = kUnitsPerSecond,
                      .now = EMU_ClockNow,
                      .sleepUntil = SleepUntil,
                      .hold = WaitWhilePaused,
                      .started = AskForPromptWakeUps,
                      .displayChanged = Publish,
                      .frameWritten = FrameWritten,
                      .waitForKey = WaitForKey,
                      .quitAsked = QuitAsked,
                      .console = WriteConsole};
  EMU_PowerOn(host, kDefaultFreeMemory);
  EMU_FramedStart(&program.framed);
  PILOT_Start(options.pilots);
  HOST_ResetPads();
  EMU_SetKeyStrokeNotifier(WakeForKey);
  program.online = options.online;
  if (std::FILE* replay = WINDOW_ReplayFile(); replay != nullptr && !Online()) {
    EMU_ReplayWriter writer;
    writer.file = replay;
    EMU_RecordBegin(writer, HOST_SpeedWord(options.pace, options.rate), program.framed.step);
  }
  program.options = options;
  bridge.start = Clock::now();
  WINDOW_StartFrameTimes();
  Publish();
}

int WINDOW_RunProgram() {
  if (Online() && !StartOnline(program.options)) {
    EMU_FramedEnd();
    Ended(false);
    return kExitOnline;
  }
  const EMU_RunEnd end = EMU_RunProgram();
  if (Online()) ReportOnlineEnd(end);
  if (end.ending == EMU_Ending::Failed) {
    std::fprintf(stderr, "starduel: the program stopped: %s\n", end.message.c_str());
  }
  std::fflush(stdout);
  WINDOW_WriteFrameTimes();
  EMU_RecordEnd(EMU_FramesWritten());
  WINDOW_CloseReplay(EMU_RecordFailed());
  EMU_FramedEnd();
  CloseRecord(&stateRecord);
  int status = end.status;
  if (program.recordFailed) {
    std::fprintf(stderr, "starduel: a record file could not be written whole\n");
    if (status == 0) status = 1;
  }
  Ended(end.ending == EMU_Ending::Exited);
  return status;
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
