// The runner online: one side of an online run with its player's keys from
// a script, at the display's pace in real time or as fast as the other side
// allows. The other side is another runner or a window.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/emu/framed.h"
#include "platform/emu/memory.h"
#include "platform/emu/recorder.h"
#include "platform/headless/run.h"
#include "platform/host/pace.h"
#include "platform/net/connect.h"
#include "platform/net/session.h"

namespace {
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Online {
  const HL_Options* options = nullptr;
  const HL_Online* online = nullptr;
  NET_SessionOptions session;
  EMU_FramedOptions framed;
  std::size_t nextEvent = 0;  // the script's next event for this side's player
  bool quit = false;          // the script's quit came
  std::uint64_t tickNs = 0;
  std::uint64_t start = 0;  // real time of the first frame shown
  HOST_Pace pace;           // the display's refresh periods, from start on
  std::unique_ptr<std::FILE, CloseFile> record;
};
Online run;

// The script's events up to the frame go to the host's queue, as a
// keyboard's would; its quit asks the session to leave.
void QueueScript(std::uint32_t frame) {
  const std::vector<EMU_ScriptEvent>& events = run.options->events;
  for (; run.nextEvent < events.size() && events[run.nextEvent].frame <= frame; ++run.nextEvent) {
    const EMU_ScriptEvent& e = events[run.nextEvent];
    if (e.kind == EMU_ScriptEvent::Kind::Quit) {
      run.quit = true;
    } else if (e.kind != EMU_ScriptEvent::Kind::Clock) {
      EMU_HostKey(EMU_KeySource::Keyboard, e.key, e.kind == EMU_ScriptEvent::Kind::Down);
    }
  }
}

bool QuitRequested() { return run.quit; }

// At the display's pace a frame is shown as the window shows it: at the
// first refresh it may take (platform/host/pace.h). A frame that comes late
// is shown at once and the refreshes it missed stay missed, so that a wait
// for the other side, or a hold to let it catch up, moves this side's frames
// later instead of being made up by a burst of frames after it.
void Pace() {
  if (run.tickNs == 0) return;
  const std::uint64_t now = NET_Now();
  if (run.start == 0) run.start = now;
  const std::uint64_t since = now - run.start;
  const std::uint64_t due = HOST_PaceFrame(&run.pace, since);
  if (due > since) std::this_thread::sleep_for(std::chrono::nanoseconds(due - since));
}

void FrameWritten(std::uint32_t frame) {
  if (!NET_FrameBegin(frame)) return;
  const std::string stateLine = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  const bool replaying = NET_Replaying();
  if (!replaying) Pace();
  EMU_ClockAdvance(run.framed.step);
  EMU_RecordFrame(frame, stateLine, EMU_Display().video.data());
  if (!replaying) QueueScript(frame);
  NET_FrameEnd(frame, stateLine);
}

bool WaitForKey() {
  QueueScript(EMU_FramesWritten());
  return NET_KeyWait();
}

void WriteConsole(const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); }

bool Cancelled() { return false; }

bool Connect(NET_Peer* peer) {
  const std::uint64_t deadline =
      NET_Now() + std::uint64_t{run.online->connectSeconds} * 1000000000ULL;
  std::string error;
  const HL_Online& o = *run.online;
  const auto roomMade = [](const std::string& code) {
    std::printf("starduel-headless: room %s\n", code.c_str());
    std::fflush(stdout);
  };
  bool connected = false;
  if (o.relay) {
    connected = o.host ? NET_HostRoomRun(o.address, deadline, Cancelled, roomMade, peer, &error)
                       : NET_JoinRoomRun(o.address, o.room, deadline, Cancelled, peer, &error);
  } else {
    connected = o.host ? NET_HostRun(o.address, deadline, Cancelled, peer, &error)
                       : NET_JoinRun(o.address, deadline, Cancelled, peer, &error);
  }
  if (!connected) std::fprintf(stderr, "starduel-headless: %s\n", error.c_str());
  return connected;
}

bool StartRecording(const std::string& date) {
  if (run.options->recordFile.empty()) return true;
  run.record.reset(std::fopen(run.options->recordFile.c_str(), "wx"));
  if (!run.record) {
    std::fprintf(stderr, "starduel-headless: cannot write %s\n", run.options->recordFile.c_str());
    return false;
  }
  EMU_ReplayWriter writer;
  writer.file = run.record.get();
  EMU_RecordBegin(writer, HOST_SpeedWord(HOST_PaceMode::Display, 0), run.framed.step, date);
  return true;
}

int EndRecording() {
  if (!run.record) return 0;
  EMU_RecordEnd(EMU_FramesWritten());
  const bool failed = EMU_RecordFailed() || std::fclose(run.record.release()) != 0;
  if (!failed) return 0;
  std::fprintf(stderr, "starduel-headless: cannot write %s\n", run.options->recordFile.c_str());
  return kExitOutput;
}

void WriteStats() {
  if (run.online->statsFile.empty()) return;
  std::FILE* file = std::fopen(run.online->statsFile.c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "%s\n", NET_StatsJson().c_str());
  std::fclose(file);
}

int Play(const NET_Peer& peer) {
  run.session.side = peer.side;
  NET_ChooseDelays(peer.roundTripUs, run.online->delay, &run.session);
  run.session.tickNs = run.online->realTime ? NET_DisplayTickNs() : 0;
  run.session.quitRequested = QuitRequested;
  run.tickNs = run.session.tickNs;
  run.framed.step = HOST_PaceStep(HOST_PaceMode::Display, 0);
  const EMU_Host host{.unitsPerSecond = kUnitsPerSecond,
                      .now = EMU_ClockNow,
                      .sleepUntil = EMU_ClockJumpTo,
                      .frameWritten = FrameWritten,
                      .waitForKey = WaitForKey,
                      .quitAsked = NET_QuitDelivered,
                      .console = WriteConsole};
  EMU_PowerOn(host, run.options->memory);
  EMU_FramedStart(&run.framed);
  if (!StartRecording(peer.date)) {
    NET_Close();
    return kExitOutput;
  }
  NET_SessionStart(&run.session);
  QueueScript(0);
  const EMU_RunEnd end = EMU_RunProgram();
  if (end.ending == EMU_Ending::Stopped) {
    std::fprintf(stderr, "starduel-headless: %s\n", end.message.c_str());
    NET_Close();
  } else {
    if (end.ending == EMU_Ending::Failed) {
      std::fprintf(stderr, "starduel-headless: the program stopped: %s\n", end.message.c_str());
    }
    NET_SessionEnd();
  }
  std::fflush(stdout);
  EMU_FramedEnd();
  const int recorded = EndRecording();
  WriteStats();
  return recorded != 0 ? recorded : end.status;
}
}  // namespace

int HL_RunOnline(const HL_Options& options, const HL_Online& online) {
  run = Online{};
  run.options = &options;
  run.online = &online;
  if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
    std::fprintf(stderr, "starduel-headless: cannot enter data folder '%s'\n",
                 options.dataDir.c_str());
    return kExitUsage;
  }
  NET_Peer peer;
  if (!Connect(&peer)) {
    NET_Close();
    return kExitOnline;
  }
  return Play(peer);
}
