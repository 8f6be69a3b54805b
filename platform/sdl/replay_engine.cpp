// The window's replay engine: the replay played on the emulated PC in
// processes of its own, so that the window can jump to any frame at once.
//
// The window forks the engine before it starts a thread. The engine plays
// the replay from its start as a scout: as fast as it goes, checking every
// frame, and every `every` frames it forks; the parent stays behind as a
// checkpoint, frozen at that frame, and the child plays on. A checkpoint is
// a whole PC and program at a frame boundary, kept by the kernel copy on
// write, so a jump to frame F wakes the checkpoint at or before F, which
// forks a presenter that plays (without showing) from there to F: at most
// `every` frames. The presenter shows frames to the window through shared
// memory and waits there for the frame the window wants next.
//
// Each child dies with its parent (PR_SET_PDEATHSIG), and all of them are
// one process group the window kills when it ends. The engine runs in a
// folder of its own (a copy of the data files the window's game would
// read), so the processes' log files are written there, never over the
// player's.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/emu/files.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/scripted.h"
#include "platform/sdl/window.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kSlots = 256;
constexpr std::uint32_t kMinEvery = 140;  // two seconds of the display
constexpr std::size_t kMessageBytes = 200;

enum class SlotState : std::uint32_t { Free, Ready, Failed };

struct Slot {
  std::atomic<SlotState> state{SlotState::Free};
  std::uint32_t frame = 0;
  sem_t wake;  // posted once for each presenter the checkpoint is to fork
};

// Everything the processes share. The window writes the wanted frame, a
// jump and the end; the presenter writes the picture; every engine process
// writes how far the replay was found good.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              std::atomic<SlotState>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
struct Shared {
  std::atomic<std::uint32_t> target{1};  // the frame the window wants shown
  std::atomic<std::uint32_t> seekFrame{0};
  std::atomic<std::uint32_t> seekSerial{0};
  std::atomic<bool> quit{false};
  sem_t presenterWake;  // posted by the window after each change

  pthread_mutex_t pictureLock;
  std::uint64_t pictureSerial = 0;
  std::uint32_t pictureFrame = 0;
  EMU_Vga picture;

  std::atomic<std::uint32_t> scouted{0};    // frames the scout has played and checked
  std::atomic<std::uint32_t> differsAt{0};  // 0: no frame differs
  pthread_mutex_t messageLock;
  std::array<char, kMessageBytes> message{};

  std::uint32_t every = kMinEvery;
  std::array<Slot, kSlots> slots;
};

// What the window process keeps.
struct Window {
  Shared* shared = nullptr;
  pid_t group = 0;
  fs::path folder;  // the engine's own, removed at the end
  std::uint64_t pictureSerial = 0;
};
Window window;

// What each engine process keeps (copied by every fork).
enum class Role : std::uint8_t { Scout, Checkpoint, Presenter };
struct Engine {
  const EMU_Replay* replay = nullptr;
  EMU_ScriptedRun run;
  Role role = Role::Scout;
  std::size_t nextCheck = 0;
  std::uint32_t seekSeen = 0;  // the last jump this presenter has taken
  std::uint32_t hiddenTo = 0;  // frames up to this one are played unseen
  bool seekPending = false;    // a presenter fresh from a checkpoint looks at the jump
};
Engine engine;

// ---- the shared memory ---------------------------------------------------------

bool ProcessSharedMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return made;
}

Shared* MakeShared(std::uint32_t end) {
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // The record is made in place, in the mapping the processes share.
  auto* shared = new (memory) Shared;
  shared->every = std::max<std::uint32_t>(kMinEvery, end / kSlots + 1);
  bool made = sem_init(&shared->presenterWake, 1, 0) == 0 &&
              ProcessSharedMutex(&shared->pictureLock) && ProcessSharedMutex(&shared->messageLock);
  for (Slot& slot : shared->slots) made = made && sem_init(&slot.wake, 1, 0) == 0;
  if (made) return shared;
  munmap(memory, sizeof(Shared));
  return nullptr;
}

// ---- the engine's processes --------------------------------------------------------

// A child of a fork dies with its parent; one whose parent died before it
// could ask leaves at once.
void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
}

// Forks; the child goes on as `child`, the parent returns false. True in
// the child; false in the parent or when no process could be made.
bool ForkAs(Role child, bool* forked) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  *forked = pid >= 0;
  if (pid != 0) return false;
  DieWithParent(parent);
  engine.role = child;
  return true;
}

void NoteDifference(std::uint32_t frame, const std::string& message) {
  Shared& s = *window.shared;
  pthread_mutex_lock(&s.messageLock);
  const std::uint32_t known = s.differsAt.load();
  if (known == 0 || frame < known) {
    const std::size_t length = std::min(message.size(), s.message.size() - 1);
    std::memcpy(s.message.data(), message.data(), length);
    s.message[length] = '\0';
    s.differsAt = frame;
  }
  pthread_mutex_unlock(&s.messageLock);
}

void Publish(std::uint32_t frame) {
  Shared& s = *window.shared;
  pthread_mutex_lock(&s.pictureLock);
  s.picture = EMU_Display();
  s.pictureFrame = frame;
  ++s.pictureSerial;
  pthread_mutex_unlock(&s.pictureLock);
}

// The waits of the engine's processes: true once the semaphore was posted,
// false after a while without, long enough to cost nothing and short enough
// to see the window's end soon.
bool WaitOn(sem_t* semaphore) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += 50000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  int waited = 0;
  while ((waited = sem_timedwait(semaphore, &until)) != 0 && errno == EINTR) {
  }
  if (window.shared->quit.load()) _exit(0);
  return waited == 0;
}

// A checkpoint waits for its calls and forks a presenter for each; the
// presenter returns from here and plays on from the checkpoint's frame.
void BeCheckpoint(Slot* slot) {
  engine.role = Role::Checkpoint;
  for (;;) {
    // It sleeps until called: the end of the window ends it (SIGKILL to the
    // engine's group, or the scout's death before it).
    if (sem_wait(&slot->wake) != 0 || window.shared->quit.load()) continue;
    bool forked = false;
    if (ForkAs(Role::Presenter, &forked)) {
      engine.seekPending = true;
      return;
    }
  }
}

// The scout keeps the checkpoints alive: once it has played the replay
// through (or found it differ) it only waits for the end.
[[noreturn]] void Linger() {
  for (;;) pause();
}

// At the first frame of each stretch of `every` the scout forks, and the
// child stays behind as the checkpoint of that frame. Every checkpoint is a
// child of the scout, so that no chain of forks grows deep (which would
// make each fork and page fault slower than the last).
void LeaveCheckpoint(std::uint32_t frame) {
  Shared& s = *window.shared;
  if (engine.role != Role::Scout || (frame - 1) % s.every != 0) return;
  const std::size_t index = (frame - 1) / s.every;
  if (index >= kSlots) return;
  Slot& slot = s.slots[index];
  slot.frame = frame;
  bool forked = false;
  if (ForkAs(Role::Checkpoint, &forked)) {
    // The first checkpoint makes the first presenter at once.
    if (index == 0) sem_post(&slot.wake);
    BeCheckpoint(&slot);
    return;  // as the presenter
  }
  slot.state = forked ? SlotState::Ready : SlotState::Failed;
}

// The ready checkpoint nearest before the frame.
Slot* CheckpointFor(std::uint32_t frame) {
  Shared& s = *window.shared;
  Slot* best = nullptr;
  for (Slot& slot : s.slots) {
    if (slot.state.load() == SlotState::Ready && slot.frame <= frame) best = &slot;
  }
  return best;
}

// A jump: played on from here when no checkpoint is nearer, else handed to
// the checkpoint, and this presenter ends.
void TakeSeek(std::uint32_t frame) {
  Shared& s = *window.shared;
  const std::uint32_t serial = s.seekSerial.load(std::memory_order_acquire);
  if (!engine.seekPending && serial == engine.seekSeen) return;
  engine.seekPending = false;
  engine.seekSeen = serial;
  const std::uint32_t to = std::max<std::uint32_t>(s.seekFrame.load(), 1);
  Slot* slot = CheckpointFor(to);
  if (to >= frame && (slot == nullptr || slot->frame <= frame)) {
    engine.hiddenTo = to;
    return;
  }
  if (slot == nullptr) return;  // nothing before it: shown from here
  sem_post(&slot->wake);
  _exit(0);
}

// The presenter shows each frame it is not to skip, then waits for the
// window to want a later one or to jump.
void Present(std::uint32_t frame) {
  Shared& s = *window.shared;
  TakeSeek(frame);
  if (frame < engine.hiddenTo) return;
  Publish(frame);
  while (frame >= s.target.load(std::memory_order_acquire)) {
    WaitOn(&s.presenterWake);
    TakeSeek(frame);
    if (frame < engine.hiddenTo) return;
  }
}

// A frame that differs ends the replay there: the scout leaves, a presenter
// shows it and stays for jumps back.
void Differs(std::uint32_t frame, const std::string& message) {
  NoteDifference(frame, message);
  if (engine.role != Role::Presenter) Linger();
  Publish(frame);
  for (;;) {
    WaitOn(&window.shared->presenterWake);
    TakeSeek(frame);
  }
}

// The frame's checks, unless the scout has checked it already: a replay
// plays the same in every process, so a presenter checks only what it
// reaches first.
void Check(std::uint32_t frame) {
  if (engine.role == Role::Presenter && frame <= window.shared->scouted.load()) return;
  engine.nextCheck = std::max(engine.nextCheck, EMU_ReplayFirstCheck(*engine.replay, frame));
  const std::string line = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  if (const auto difference = EMU_ReplayCheckFrame(*engine.replay, &engine.nextCheck, frame, line,
                                                   EMU_Display().video.data())) {
    Differs(frame, *difference);
  }
}

void AtFrame(std::uint32_t frame) {
  Shared& s = *window.shared;
  Check(frame);
  LeaveCheckpoint(frame);
  if (engine.role == Role::Scout) {
    s.scouted = frame;
    if (frame >= engine.replay->header.end) Linger();
    return;
  }
  Present(frame);
}

[[noreturn]] void RunEngine(const EMU_Replay& replay) {
  setpgid(0, 0);
  signal(SIGCHLD, SIG_IGN);  // the presenters that end are reaped at once
  engine.replay = &replay;
  engine.run.events = replay.events;
  engine.run.frames = replay.header.end;
  engine.run.frameUnits = replay.header.clock;
  engine.run.atFrame = AtFrame;
  EMU_SetReadFallback("");
  EMU_PowerOn(EMU_ScriptedHost(&engine.run), kDefaultFreeMemory);
  const EMU_RunEnd end = EMU_RunProgram();
  // The program ended before the replay's end: that differs.
  const std::uint32_t frames = EMU_FramesWritten();
  if (frames < replay.header.end && end.status != kExitStopped) {
    NoteDifference(frames + 1, "the replay differs after frame " + std::to_string(frames) +
                                   ": the program ended, the recorded run went on");
  }
  if (engine.role != Role::Presenter) Linger();
  for (;;) {
    WaitOn(&window.shared->presenterWake);
    TakeSeek(frames + 1);
  }
}

// ---- the engine's folder -------------------------------------------------------

// The data files as the window's game would read them (its folder, then
// the fallback), copied into a fresh folder of the engine's own.
bool CopyData(const fs::path& to, std::string* error) {
  for (const std::string_view name : kReplayDataFiles) {
    const std::optional<std::string> bytes = EMU_ProgramFile(name);
    if (!bytes) continue;  // missing here: the replay's hash says whether it was there
    std::ofstream out(to / std::string(name), std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) {
      *error = "cannot copy " + std::string(name) + " for the replay";
      return false;
    }
  }
  return true;
}

bool MakeFolder(std::string* error) {
  std::error_code failed;
  const fs::path temporary = fs::temp_directory_path(failed);
  std::string pattern = (failed ? fs::path("/tmp") : temporary) / "starduel-replay.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = std::string("cannot make a folder for the replay: ") + std::strerror(errno);
    return false;
  }
  window.folder = pattern;
  return true;
}

void RemoveFolder() {
  if (window.folder.empty()) return;
  std::error_code ignored;
  fs::remove_all(window.folder, ignored);
  window.folder.clear();
}
}  // namespace

bool WINDOW_StartEngine(const EMU_Replay& replay, std::string* error) {
  if (!MakeFolder(error)) return false;
  if (!CopyData(window.folder, error) ||
      !EMU_ReplayDataMatches(replay.header, window.folder.string(), error)) {
    RemoveFolder();
    return false;
  }
  window.shared = MakeShared(replay.header.end);
  if (window.shared == nullptr) {
    *error = std::string("cannot share memory with the replay's engine: ") + std::strerror(errno);
    RemoveFolder();
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start the replay's engine: ") + std::strerror(errno);
    RemoveFolder();
    return false;
  }
  if (pid == 0) {
    DieWithParent(parent);
    if (chdir(window.folder.c_str()) != 0) _exit(1);
    RunEngine(replay);
  }
  setpgid(pid, pid);  // as the engine does itself, whichever comes first
  window.group = pid;
  // The first presenter comes from the first checkpoint, once it is there.
  window.shared->seekSerial = 1;
  return true;
}

void WINDOW_EngineWant(std::uint32_t frame) {
  Shared& s = *window.shared;
  if (s.target.exchange(frame) != frame) sem_post(&s.presenterWake);
}

void WINDOW_EngineSeek(std::uint32_t frame) {
  Shared& s = *window.shared;
  s.seekFrame = frame;
  s.target = frame;
  s.seekSerial.fetch_add(1, std::memory_order_release);
  sem_post(&s.presenterWake);
}

std::optional<std::uint32_t> WINDOW_EngineTake(WINDOW_Display* display) {
  Shared& s = *window.shared;
  pthread_mutex_lock(&s.pictureLock);
  std::optional<std::uint32_t> frame;
  if (s.pictureSerial != window.pictureSerial) {
    window.pictureSerial = s.pictureSerial;
    display->vga = s.picture;
    ++display->serial;
    frame = s.pictureFrame;
  }
  pthread_mutex_unlock(&s.pictureLock);
  return frame;
}

std::uint32_t WINDOW_EngineScouted() { return window.shared->scouted.load(); }

std::optional<std::pair<std::uint32_t, std::string>> WINDOW_EngineDifference() {
  Shared& s = *window.shared;
  if (s.differsAt.load() == 0) return std::nullopt;
  pthread_mutex_lock(&s.messageLock);
  std::pair<std::uint32_t, std::string> difference{s.differsAt.load(), s.message.data()};
  pthread_mutex_unlock(&s.messageLock);
  return difference;
}

void WINDOW_EndEngine() {
  if (window.group > 0) {
    window.shared->quit = true;
    kill(-window.group, SIGKILL);
    waitpid(window.group, nullptr, 0);
    window.group = 0;
  }
  RemoveFolder();
}
