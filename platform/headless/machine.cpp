// The headless PC: video memory that records every presented frame, a
// virtual clock that advances by a fixed step per frame and jumps to the
// display refresh on a retrace wait, and keys delivered from a script.
#include "platform/emu/machine.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/headless/run.h"
#include "platform/host/png.h"

namespace {
constexpr std::uint64_t kRefreshUnits = kRefreshDots * kUnitsPerDot;
constexpr std::uint64_t kRetraceUnits = kRetraceDots * kUnitsPerDot;

struct StopRun {};       // thrown to end a run that cannot go on
struct OutputFailed {};  // thrown to end a run whose output failed, once reported

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An output file of the run. Opening, each write and the close are checked;
// a failure is reported on standard error at once, naming the file and the
// reason.
struct Output {
  std::string path;
  std::unique_ptr<std::FILE, FileCloser> file;
};

struct Machine {
  const HL_Options* options = nullptr;
  std::uint64_t clock = 0;
  EMU_Vga vga;
  std::uint32_t frames = 0;
  std::size_t nextEvent = 0;
  bool quitRequested = false;
  bool quitting = false;
  std::optional<bool> lastRetracePoll;
  Output hashes;
  Output state;
  bool outputFailed = false;
};
Machine machine;

void ReportOutputFailure(const std::string& path, int error) {
  machine.outputFailed = true;
  std::fprintf(stderr, "starduel-headless: cannot write %s: %s\n", path.c_str(),
               error != 0 ? std::strerror(error) : "write failed");
}

bool Open(Output& out, const std::string& path) {
  out.path = path;
  out.file.reset(std::fopen(path.c_str(), "wb"));
  if (!out.file) ReportOutputFailure(path, errno);
  return out.file != nullptr;
}

bool Write(Output& out, const void* bytes, std::size_t size) {
  const bool written = std::fwrite(bytes, 1, size, out.file.get()) == size;
  if (!written) ReportOutputFailure(out.path, errno);
  return written;
}

bool Close(Output& out) {
  const bool closed = std::fclose(out.file.release()) == 0;
  if (!closed) ReportOutputFailure(out.path, errno);
  return closed;
}

// The hashes and the state lines, each when a path names it.
bool OpenOutputs(const HL_Options& o) {
  return (o.hashesFile.empty() || Open(machine.hashes, o.hashesFile)) &&
         (o.stateFile.empty() || Open(machine.state, o.stateFile));
}

void CloseOutputs() {
  if (machine.hashes.file && !Close(machine.hashes)) return;
  if (machine.state.file) Close(machine.state);
}

void WriteLine(Output& out, std::string_view line) {
  if (!Write(out, line.data(), line.size())) throw OutputFailed{};
}

void CheckQuit() {
  if (machine.quitRequested && !machine.quitting) {
    machine.quitting = true;
    throw PC_HostQuit{};
  }
}

void DeliverEvents(std::uint32_t frame) {
  if (HL_PlayEvents(machine.options->events, &machine.nextEvent, frame))
    machine.quitRequested = true;
}

bool Wanted(const std::optional<HL_FrameList>& list, std::uint32_t frame) {
  return !list || list->Contains(frame);
}

void WriteDump(std::uint32_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06u.%s", frame, machine.options->dumpRaw ? "raw" : "png");
  const std::string path = machine.options->dumpDir + name;
  if (machine.options->dumpRaw) {
    Output out;
    if (!Open(out, path) || !Write(out, machine.vga.video.data(), kScreenBytes) || !Close(out)) {
      throw OutputFailed{};
    }
  } else {
    errno = 0;  // the reason of a failed write, if the PNG writer's calls leave one
    if (!HOST_WritePng(path, machine.vga.video.data(), machine.vga.registers.data())) {
      ReportOutputFailure(path, errno);
      throw OutputFailed{};
    }
  }
}

void RecordFrame(std::uint32_t frame) {
  const HL_Options& o = *machine.options;
  if (!o.dumpDir.empty() && Wanted(o.dumpFrames, frame)) WriteDump(frame);
  if (machine.hashes.file) {
    char line[48];
    std::snprintf(line, sizeof line, "%u %016llx\n", frame,
                  static_cast<unsigned long long>(HL_HashFrame(machine.vga.video.data())));
    WriteLine(machine.hashes, line);
  }
  if (machine.state.file && Wanted(o.stateFrames, frame)) {
    WriteLine(machine.state, HL_StateLine(frame, PC_Ticks(), machine.vga.mode) + "\n");
  }
}

int RunProgram(const std::function<int()>& program) {
  try {
    return program ? program() : SHELL_Main();
  } catch (const PC_ProgramExit& e) {
    return e.code;
  } catch (const StopRun&) {
    return kExitStopped;
  } catch (const OutputFailed&) {
    return kExitOutput;  // already reported
  }
}
}  // namespace

std::uint32_t HL_DefaultMemory() { return kDefaultFreeMemory; }

void HL_SendKey(HL_Key key, bool down) { EMU_KeyEvent(EMU_Key{key.make, key.grey, 0}, down); }

std::uint64_t HL_Clock() { return machine.clock; }
std::uint32_t HL_FramesPresented() { return machine.frames; }

std::uint64_t HL_HashFrame(const std::uint8_t* pixels) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    hash ^= pixels[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

int HL_Run(const HL_Options& options, const std::function<int()>& program) {
  machine = Machine{};
  machine.options = &options;
  // A fresh machine, and the program as a fresh load of it finds itself.
  EMU_Reset(options.memory);
  SHELL_ResetState();
  if (!OpenOutputs(options)) return kExitOutput;
  std::string previousDir;
  if (!options.dataDir.empty()) {
    std::array<char, 4096> cwd{};
    if (getcwd(cwd.data(), cwd.size()) != nullptr) previousDir = cwd.data();
    if (chdir(options.dataDir.c_str()) != 0) {
      std::fprintf(stderr, "starduel-headless: cannot enter data folder '%s'\n",
                   options.dataDir.c_str());
      return kExitUsage;
    }
  }
  DeliverEvents(0);
  int status = RunProgram(program);
  // However the run ended (its shut-down, a fatal stop, the frame limit, a
  // failed output), nothing of the program points into this machine now.
  SHELL_ForgetMachine();
  std::fflush(stdout);
  if (!previousDir.empty() && chdir(previousDir.c_str()) != 0) status = kExitUsage;
  // After a failure the other outputs close unchecked: one failure, one report.
  if (!machine.outputFailed) CloseOutputs();
  if (machine.outputFailed) status = kExitOutput;
  machine.hashes = {};
  machine.state = {};
  machine.options = nullptr;
  return status;
}

// ---- the PC services --------------------------------------------------------

void PC_SetVideoMode(std::uint8_t mode) { EMU_SetVideoMode(&machine.vga, mode); }

std::uint8_t PC_VideoMode() { return machine.vga.mode; }

void PC_LoadColourRegisters(const std::uint8_t* table) {
  EMU_LoadColourRegisters(&machine.vga, table);
}

const std::uint8_t* PC_ColourRegisters() { return machine.vga.registers.data(); }

void PC_WriteVideoMemory(const std::uint8_t* pixels) {
  CheckQuit();
  std::memcpy(machine.vga.video.data(), pixels, kScreenBytes);
  const std::uint32_t frame = ++machine.frames;
  RecordFrame(frame);
  machine.clock += machine.options->frameMicroseconds * kUnitsPerMicrosecond;
  if (machine.options->onFrame) machine.options->onFrame(frame);
  DeliverEvents(frame);
  if (frame >= machine.options->frames) throw StopRun{};
}

const std::uint8_t* PC_VideoMemory() { return machine.vga.video.data(); }

// The retrace runs through the last two lines of every refresh period; a
// poll that would repeat the previous answer jumps the clock to the change.
bool PC_RetraceActive() {
  CheckQuit();
  const EMU_RetracePoll poll =
      EMU_PollRetrace(machine.clock, kRefreshUnits, kRetraceUnits, machine.lastRetracePoll);
  if (poll.waitUntil) machine.clock = *poll.waitUntil;
  return poll.active;
}

bool PC_KeyStrokeWaiting() {
  CheckQuit();
  return EMU_KeyStrokeQueued();
}

std::uint16_t PC_ReadKeyStroke() {
  CheckQuit();
  if (const auto stroke = EMU_TakeKeyStroke()) return *stroke;
  // Nothing queued, and no frame can pass while the program waits.
  std::fprintf(stderr,
               "starduel-headless: the program waits for a key that no script event gives\n");
  throw StopRun{};
}

std::uint32_t PC_Ticks() { return EMU_TicksAt(machine.clock, kUnitsPerSecond); }

void PC_ConsoleWrite(const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); }

void PC_Exit(int code) { throw PC_ProgramExit{code}; }
