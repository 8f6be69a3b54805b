// The headless runner's PC: the emulated PC on the virtual clock with keys
// from a script, every presented frame hashed, dumped and described by a
// state line as the options ask.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pilot/pilot.h"
#include "platform/emu/memory.h"
#include "platform/emu/recorder.h"
#include "platform/emu/snapshot.h"
#include "platform/headless/run.h"
#include "platform/host/png.h"

namespace {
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

// A frame of the match loop as the rollback test keeps it: the PC and the
// script's place as its events are about to be delivered, and the hashes
// of its state line and picture the first time it was presented.
struct KeptFrame {
  std::uint32_t frame = 0;
  EMU_Snapshot snapshot;
  EMU_ScriptedPlace script;
  std::size_t nextRecorded = 0;
  std::uint64_t stateHash = 0;
  std::uint64_t pictureHash = 0;
};

// The last N + 1 frames of the loop under way, by frame modulo N + 1.
struct Rollback {
  std::vector<KeptFrame> kept;
  std::uint32_t firstFrame = 0;  // the loop's first frame; 0: no loop under way
  std::uint32_t replayTo = 0;    // nonzero: frames are played again up to this one
};

// What the runner keeps of a run: its options, its outputs and the virtual
// clock's run of the script, whose hooks the PC calls.
struct Runner {
  const HL_Options* options = nullptr;
  EMU_ScriptedRun script;
  Output hashes;
  Output state;
  Output record;                 // the replay being recorded, through the recorder
  std::size_t nextCheck = 0;     // of the replay being played
  std::size_t nextRecorded = 0;  // the script's next event for the recording
  bool outputFailed = false;
  bool replayDiffered = false;
  Rollback rollback;
};
Runner runner;

void ReportOutputFailure(const std::string& path, int error) {
  runner.outputFailed = true;
  std::fprintf(stderr, "starduel-headless: cannot write %s: %s\n", path.c_str(),
               error != 0 ? std::strerror(error) : "write failed");
}

bool Open(Output& out, const std::string& path, const char* mode = "wb") {
  out.path = path;
  out.file.reset(std::fopen(path.c_str(), mode));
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
  return (o.hashesFile.empty() || Open(runner.hashes, o.hashesFile)) &&
         (o.stateFile.empty() || Open(runner.state, o.stateFile)) &&
         (o.recordFile.empty() || Open(runner.record, o.recordFile, "wx"));
}

void CloseOutputs() {
  if (runner.hashes.file && !Close(runner.hashes)) return;
  if (runner.state.file && !Close(runner.state)) return;
  if (runner.record.file) Close(runner.record);
}

// A failed output ends the run at once; it has been reported.
[[noreturn]] void OutputFailed() { EMU_Stop(kExitOutput); }

void WriteLine(Output& out, std::string_view line) {
  if (!Write(out, line.data(), line.size())) OutputFailed();
}

bool Wanted(const std::optional<EMU_FrameList>& list, std::uint32_t frame) {
  return !list || list->Contains(frame);
}

void WriteDump(std::uint32_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06u.%s", frame, runner.options->dumpRaw ? "raw" : "png");
  const std::string path = runner.options->dumpDir + name;
  if (runner.options->dumpRaw) {
    Output out;
    if (!Open(out, path) || !Write(out, EMU_Display().video.data(), kScreenBytes) || !Close(out)) {
      OutputFailed();
    }
  } else {
    errno = 0;  // the reason of a failed write, if the PNG writer's calls leave one
    if (!HOST_WritePng(path, EMU_Display().video.data(), EMU_Display().registers.data())) {
      ReportOutputFailure(path, errno);
      OutputFailed();
    }
  }
}

void WriteConsole(const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); }

// The replay's checks of the frame; the first that differs ends the run.
void CheckReplay(std::uint32_t frame, const std::string& stateLine) {
  const std::optional<std::string> difference = EMU_ReplayCheckFrame(
      *runner.options->replay, &runner.nextCheck, frame, stateLine, EMU_Display().video.data());
  if (!difference) return;
  std::fprintf(stderr, "starduel-headless: %s\n", difference->c_str());
  runner.replayDiffered = true;
  EMU_Stop(kExitReplay);
}

void RecordReplay(std::uint32_t frame, const std::string& stateLine) {
  EMU_RecordFrame(frame, stateLine, EMU_Display().video.data());
  if (EMU_RecordFailed()) {
    ReportOutputFailure(runner.record.path, errno);
    OutputFailed();
  }
}

KeptFrame& KeptOf(std::uint32_t frame) {
  return runner.rollback.kept[frame % runner.rollback.kept.size()];
}

// The first time a frame of the loop is presented, its hashes are kept.
void KeepHashes(std::uint32_t frame, const std::string& stateLine) {
  KeptFrame& kept = KeptOf(frame);
  kept.frame = frame;
  kept.stateHash = EMU_ReplayHash(stateLine);
  kept.pictureHash = HL_HashFrame(EMU_Display().video.data());
}

// A frame played again is compared with its first time; it writes no output
// but the held recording's lines, which replace those taken back.
void CheckPlayedAgain(std::uint32_t frame) {
  const std::string stateLine = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  if (runner.record.file) RecordReplay(frame, stateLine);
  const KeptFrame& kept = KeptOf(frame);
  const std::uint64_t stateHash = EMU_ReplayHash(stateLine);
  const std::uint64_t pictureHash = HL_HashFrame(EMU_Display().video.data());
  if (kept.frame == frame && stateHash == kept.stateHash && pictureHash == kept.pictureHash) return;
  const bool state = stateHash != kept.stateHash;
  std::fprintf(stderr,
               "starduel-headless: rollback differs at frame %u: %s hash %016llx, first %016llx\n",
               frame, state ? "state" : "picture",
               static_cast<unsigned long long>(state ? stateHash : pictureHash),
               static_cast<unsigned long long>(state ? kept.stateHash : kept.pictureHash));
  runner.replayDiffered = true;
  EMU_Stop(kExitReplay);
}

void RecordFrame(std::uint32_t frame) {
  if (runner.rollback.replayTo != 0) {
    CheckPlayedAgain(frame);
    return;
  }
  const HL_Options& o = *runner.options;
  const bool keep = o.rollbackTest != 0 && STATE_InMatchLoop();
  if (!o.dumpDir.empty() && Wanted(o.dumpFrames, frame)) WriteDump(frame);
  if (runner.hashes.file) {
    char line[48];
    std::snprintf(line, sizeof line, "%u %016llx\n", frame,
                  static_cast<unsigned long long>(HL_HashFrame(EMU_Display().video.data())));
    WriteLine(runner.hashes, line);
  }
  const bool stateWanted = runner.state.file && Wanted(o.stateFrames, frame);
  if (!stateWanted && !runner.record.file && o.replay == nullptr && !keep) return;
  const std::string stateLine = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  if (stateWanted) WriteLine(runner.state, stateLine + "\n");
  if (runner.record.file) RecordReplay(frame, stateLine);
  if (o.replay != nullptr) CheckReplay(frame, stateLine);
  if (keep) KeepHashes(frame, stateLine);
}

// Each frame of the match loop is saved; from the loop's frame N + 1 on, the
// frame N back is loaded and the frames since are played again, up to this
// one, after which the run goes on. The recording's lines before the frame
// loaded can be taken back no more, and go out; outside the loop, all do.
void RollBack(std::uint32_t frame) {
  Rollback& rollback = runner.rollback;
  if (!STATE_InMatchLoop()) {
    rollback.firstFrame = 0;
    EMU_RecordRelease(EMU_RecordHeld());
    return;
  }
  if (rollback.firstFrame == 0) rollback.firstFrame = frame;
  KeptFrame& kept = KeptOf(frame);
  EMU_SaveSnapshot(&kept.snapshot);
  kept.script = EMU_ScriptedSave();
  kept.nextRecorded = runner.nextRecorded;
  if (rollback.replayTo != 0) {
    if (frame == rollback.replayTo) rollback.replayTo = 0;
    return;
  }
  const std::uint32_t back = runner.options->rollbackTest;
  if (frame - rollback.firstFrame < back) return;
  const KeptFrame& from = KeptOf(frame - back);
  EMU_LoadSnapshot(from.snapshot);
  EMU_ScriptedLoad(from.script);
  runner.nextRecorded = from.nextRecorded;
  EMU_RecordRelease(EMU_RecordHeld());
  rollback.replayTo = frame;
}

// A recording's other events of the script up to the frame, which are no
// keys (the recorder takes those as they are sent, the script's and the
// computer pilots' alike).
void RecordScriptEvents(std::uint32_t frame) {
  const std::vector<EMU_ScriptEvent>& events = runner.options->events;
  for (; runner.nextRecorded < events.size() && events[runner.nextRecorded].frame <= frame;
       ++runner.nextRecorded) {
    const EMU_ScriptEvent& e = events[runner.nextRecorded];
    if (e.kind == EMU_ScriptEvent::Kind::Quit || e.kind == EMU_ScriptEvent::Kind::Clock) {
      EMU_RecordEvent(e);
    }
  }
}

bool StartRecording(const HL_Options& o) {
  EMU_ReplayWriter writer;
  writer.file = runner.record.file.get();
  const std::uint64_t step =
      o.frameUnits != 0 ? o.frameUnits : std::uint64_t{o.frameMicroseconds} * kUnitsPerMicrosecond;
  // The run is in its data folder by now.
  EMU_RecordBegin(writer, "unlimited", step);
  RecordScriptEvents(0);
  if (EMU_RecordFailed()) {
    EMU_RecordStop();
    ReportOutputFailure(runner.record.path, errno);
    return false;
  }
  return true;
}

// The end line, unless an output failed: that run's replay reads as cut short.
void EndRecording() {
  if (runner.outputFailed) {
    EMU_RecordStop();
    return;
  }
  EMU_RecordEnd(EMU_FramesWritten());
  if (EMU_RecordFailed()) ReportOutputFailure(runner.record.path, errno);
}

// The status of a replay's run: its end frame reached is a run played
// through; a program that ended before it differs.
int ReplayStatus(int status) {
  const std::uint32_t end = runner.options->replay->header.end;
  const std::uint32_t frames = EMU_FramesWritten();
  if (runner.replayDiffered) return kExitReplay;
  if (frames == end && status == kExitStopped) return 0;
  if (frames < end && status != kExitStopped) {
    std::fprintf(stderr,
                 "starduel-headless: the replay differs at frame %u: the program ended, the "
                 "recorded run went on to frame %u\n",
                 frames, end);
    return kExitReplay;
  }
  return status;
}

// The run's own line on standard error, for a stop with a reason or a
// program that failed.
void Report(const EMU_RunEnd& end) {
  if (end.ending == EMU_Ending::Failed) {
    std::fprintf(stderr, "starduel-headless: the program stopped: %s\n", end.message.c_str());
  } else if (end.ending == EMU_Ending::Stopped && !end.message.empty()) {
    std::fprintf(stderr, "starduel-headless: %s\n", end.message.c_str());
  }
}
}  // namespace

std::uint32_t HL_DefaultMemory() { return kDefaultFreeMemory; }

std::uint64_t HL_Clock() { return EMU_VirtualClock(); }
std::uint32_t HL_FramesPresented() { return EMU_FramesWritten(); }

std::uint64_t HL_HashFrame(const std::uint8_t* pixels) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    hash ^= pixels[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

int HL_Run(const HL_Options& options, const std::function<int()>& program) {
  runner = Runner{};
  runner.options = &options;
  runner.script.events = options.events;
  runner.script.frames = options.frames;
  runner.script.frameMicroseconds = options.frameMicroseconds;
  runner.script.frameUnits = options.frameUnits;
  runner.script.atFrame = RecordFrame;
  runner.script.afterStep = [&options](std::uint32_t frame) {
    if (runner.record.file) RecordScriptEvents(frame);
    if (runner.rollback.replayTo == 0) {
      if (options.onFrame) options.onFrame(frame);
      PILOT_Frame();  // the computer pilots press their keys as the script's events come
    }
    if (options.rollbackTest != 0) RollBack(frame);
  };
  runner.rollback.kept.resize(std::size_t{options.rollbackTest} + 1);
  EMU_Host host = EMU_ScriptedHost(&runner.script);
  host.console = WriteConsole;
  // A fresh machine, and the program as a fresh load of it finds itself.
  EMU_PowerOn(host, options.memory);
  PILOT_Start(options.pilots);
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
  if (runner.record.file && !StartRecording(options)) {
    if (!previousDir.empty() && chdir(previousDir.c_str()) != 0) return kExitUsage;
    return kExitOutput;
  }
  if (options.rollbackTest != 0) EMU_RecordHold();
  const EMU_RunEnd end = EMU_RunProgram(program);
  Report(end);
  int status = end.status;
  if (options.replay != nullptr) status = ReplayStatus(status);
  if (runner.record.file) EndRecording();
  std::fflush(stdout);
  if (!previousDir.empty() && chdir(previousDir.c_str()) != 0) status = kExitUsage;
  // After a failure the other outputs close unchecked: one failure, one report.
  if (!runner.outputFailed) CloseOutputs();
  if (runner.outputFailed) status = kExitOutput;
  runner.hashes = {};
  runner.state = {};
  runner.record = {};
  runner.rollback = {};
  runner.options = nullptr;
  return status;
}
