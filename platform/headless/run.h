// Runs the program in-process on the headless machine: a virtual clock, keys
// from a script, every presented frame observable. The runner's command line
// is built on HL_Run; tests, fuzzers and the bench call it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "platform/emu/replay.h"
#include "platform/emu/scripted.h"
#include "platform/net/session.h"
#include "platform/net/transport.h"

// The emulated free conventional memory a run starts with by default.
std::uint32_t HL_DefaultMemory();

struct HL_Options {
  std::string dataDir;  // empty: the current folder
  std::vector<EMU_ScriptEvent> events;
  std::uint32_t frames = 1000000;
  std::uint32_t memory = HL_DefaultMemory();
  std::uint32_t frameMicroseconds = 1000;
  std::uint64_t frameUnits = 0;  // nonzero: the step per frame in clock units instead
  std::string dumpDir;           // empty: no dumps
  bool dumpRaw = false;
  std::optional<EMU_FrameList> dumpFrames;  // nothing: every frame
  std::string hashesFile;
  std::string stateFile;
  std::optional<EMU_FrameList> stateFrames;
  // Called for every presented frame after its outputs are written and
  // before its events are delivered.
  std::function<void(std::uint32_t frame)> onFrame;
  // The computer pilots, which look at each frame after onFrame and press
  // their keys before the frame's events are delivered.
  PILOT_Options pilots;
  // Nonempty: the run is recorded as a replay in this new file (an existing
  // file is never written over): header, keys, checks, end line.
  std::string recordFile;
  // A replay being played: its checks are compared frame by frame, and the
  // first that differs ends the run with kExitReplay; the run stops at the
  // replay's end frame (exit 0) and differs when the program ends before it.
  const EMU_Replay* replay = nullptr;
  // Nonzero (N): a test of rollback. Every frame of the match loop is saved
  // (EMU_SaveSnapshot) as its events are about to be delivered; from the
  // loop's frame N + 1 on, each frame F loads the snapshot of frame F - N
  // and plays frames F - N + 1 to F again with the script's events, and a
  // replayed frame whose state line or picture differs from the first time
  // ends the run with kExitReplay. The outputs are those of the first time;
  // onFrame and the computer pilots see each frame once (their keys are not
  // played again).
  std::uint32_t rollbackTest = 0;
};

constexpr int kExitFailed = 1;  // the program stopped on an exception it did not catch
constexpr int kExitUsage = 2;
// kExitStopped (3): --frames ended the run, or no key can come.
constexpr int kExitOutput = 4;  // an output file could not be written
constexpr int kExitReplay = 5;  // the replay cannot play, or its run differs

// Runs the program (SHELL_Main unless another entry is given) on a fresh
// machine, with every program-wide variable at its start value; returns its
// exit status, kExitStopped, or kExitOutput after a message on standard
// error naming the file that failed. Afterwards the variables keep what the
// run left, except that none points into the run's memory and the log is
// closed.
int HL_Run(const HL_Options& options, const std::function<int()>& program = {});

// One side of an online run (docs/online.md): the host listens, the guest
// connects; this side's player's keys come from the options' script.
struct HL_Online {
  bool host = false;
  NET_Address address;                 // where the host listens, or the guest connects to
  bool relay = false;                  // address is a relay's: the host makes a room there
  std::string room;                    // through a relay, the room the guest joins
  std::optional<std::uint32_t> delay;  // the match's input delay; nothing: from the round trip
  bool realTime = true;                // at the display's pace; false: as fast as the other allows
  std::string statsFile;               // the session's figures as one JSON line, at the end
  std::uint32_t connectSeconds = 30;
};
// Runs the program online, with the options' data folder, memory, script
// and record (the other outputs are for runs of one machine); returns its
// exit status, or kExitOnline / kExitDiffers (platform/net/session.h).
int HL_RunOnline(const HL_Options& options, const HL_Online& online);

// The virtual clock in units of 1 / kUnitsPerSecond s, and the presented frames.
std::uint64_t HL_Clock();
std::uint32_t HL_FramesPresented();
// FNV-1a, 64 bits, of the 64000 bytes of video memory.
std::uint64_t HL_HashFrame(const std::uint8_t* pixels);
