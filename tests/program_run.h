// The whole program, run in-process on the headless machine from the state a
// fresh start gives it, with its console captured and the free memory it
// leaves behind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/run.h"
#include "tests/json_lite.h"

struct ProgramRun {
  int status = -1;
  std::uint32_t memoryAfter = 0;  // free memory once SHELL_Main has returned
  bool returned = false;          // SHELL_Main returned (the normal end)
  std::string console;
};

ProgramRun RunWholeProgram(const HL_Options& options);

// A copy of the game's data folder in a fresh temporary folder, so that a
// run can change files and write its log there.
struct DataCopy {
  DataCopy();
  ~DataCopy();
  DataCopy(const DataCopy&) = delete;
  DataCopy& operator=(const DataCopy&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  void Remove(const std::string& name) const;
  // The log's lines, without their CR LF ends.
  std::vector<std::string> Log() const;
  std::string path;
};

// The seven data files the program reads.
inline const char* const kDataFiles[] = {"SHIPS.JXV",   "PROJ.JXV",   "SHD.JXV",     "WEAPONS.INI",
                                         "FONT6X6.JXV", "NUM6X6.JXV", "MEGALOGO.JXV"};

// The program run by the runner's command line on a data folder with a
// script, with the frame limit and a time limit as guards against a hang.
struct RunnerRun {
  int status = -1;
  std::string console;  // standard output and standard error
  std::vector<std::string> log;
  std::uint32_t frames = 0;  // presented frames
  std::map<std::uint32_t, Json> states;
  const Json& State(std::uint32_t frame) const {
    const auto it = states.find(frame);
    return it == states.end() ? Json::Null() : it->second;
  }
};
RunnerRun RunRunner(const DataCopy& data, const std::string& script,
                    const std::vector<std::uint32_t>& stateFrames);
