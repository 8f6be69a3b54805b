// The built runner, starduel-headless, started as a process: the one way the
// tests run its command line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/json_lite.h"

// The command line, built from its parts; paths in it come from the tests'
// own temporary folders.
struct RunnerCommand {
  std::string under = "timeout 120";  // what the runner is started under: a guard against a hang
  std::string dataDir;                // --data, if set; its log is read back
  std::string script;                 // written to a file and given as --script, if set
  std::uint32_t frames = 0;           // --frames, if not 0
  std::uint32_t memory = 0;           // --memory, if not 0
  std::uint32_t frameUs = 0;          // --frame-us, if not 0
  bool hashes = false;                // --hashes to a file of the run's own, read back
  bool states = false;                // --state to a file of the run's own, read back
  std::string stateFrames;            // --state-frames, if set
  std::string arguments;              // further options, as on the command line
  bool errorsApart = false;           // standard error in errors instead of joined to console
};

struct RunnerRun {
  int status = -1;
  std::string console;           // standard output, and standard error unless apart
  std::string errors;            // standard error, when apart
  std::vector<std::string> log;  // the data folder's log, without line ends
  std::string hashText;          // the --hashes and --state files as written
  std::string stateText;
  std::map<std::uint32_t, std::string> hashes;  // by frame
  std::uint32_t frames = 0;                     // presented frames, by their hash lines
  std::map<std::uint32_t, Json> states;         // by frame
  const Json& State(std::uint32_t frame) const {
    const auto it = states.find(frame);
    return it == states.end() ? Json::Null() : it->second;
  }
};

RunnerRun RunRunner(const RunnerCommand& command);
// The runner with just these options, its standard error apart.
RunnerRun RunWithArguments(const std::string& arguments);

// The program on a data folder with keys from a script and a frame limit,
// its hashes and state lines recorded.
RunnerCommand Recorded(const std::string& dataDir, const std::string& script, std::uint32_t frames);
