// The headless machine: a virtual clock, keys from a script, every presented
// frame observable. The runner's command line is built on HL_Run; tests call
// it in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/machine.h"

// One script event, delivered right after the frame of its number.
struct HL_Event {
  enum class Kind { Down, Up, Quit };
  std::uint32_t frame = 0;
  Kind kind = Kind::Down;
  PCM_Key key{};
};

// Parses a script; on an error returns nothing and sets error to a message
// that names the line ("script line 3: unknown key 'Foo'").
std::optional<std::vector<HL_Event>> HL_ParseScript(std::string_view text, std::string* error);
// The key of a name such as "Esc", "LCtrl", "KP8" or "0x1D".
std::optional<PCM_Key> HL_KeyByName(std::string_view name);
// Frame lists such as "1,5,10-20".
struct HL_FrameList {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // inclusive
  bool Contains(std::uint32_t frame) const;
};
std::optional<HL_FrameList> HL_ParseFrameList(std::string_view text);

struct HL_Options {
  std::string dataDir;  // empty: the current folder
  std::vector<HL_Event> events;
  std::uint32_t frames = 1000000;
  std::uint32_t memory = kDefaultFreeMemory;
  std::uint32_t frameMicroseconds = 1000;
  std::string dumpDir;  // empty: no dumps
  bool dumpRaw = false;
  std::optional<HL_FrameList> dumpFrames;  // nothing: every frame
  std::string hashesFile;
  std::string stateFile;
  std::optional<HL_FrameList> stateFrames;
  // Called for every presented frame after its outputs are written and
  // before its events are delivered.
  std::function<void(std::uint32_t frame)> onFrame;
};

constexpr int kExitStopped = 3;  // --frames ended the run, or no key can come
constexpr int kExitUsage = 2;

// Runs the program (SHELL_Main unless another entry is given) on a fresh
// machine; returns its exit status, or kExitStopped.
int HL_Run(const HL_Options& options, const std::function<int()>& program = {});

// The virtual clock in units of 1 / 1,007,000,000 s, and the presented frames.
std::uint64_t HL_Clock();
std::uint32_t HL_FramesPresented();
// FNV-1a, 64 bits, of the 64000 bytes of video memory.
std::uint64_t HL_HashFrame(const std::uint8_t* pixels);
// The headless runner's command line.
int HL_Main(int argc, char** argv);
