// Helpers for tests that run the program's code on the headless machine: a
// temporary folder, and the one way to run code in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/script.h"
#include "platform/headless/run.h"

// The seven data files the program reads.
inline const char* const kDataFiles[] = {"SHIPS.JXV",   "PROJ.JXV",   "SHD.JXV",     "WEAPONS.INI",
                                         "FONT6X6.JXV", "NUM6X6.JXV", "MEGALOGO.JXV"};

// The lines of the program's log, SHIPS.LOG, in a folder, without their CR LF
// ends (none if there is no log).
std::vector<std::string> ReadLog(const std::string& folder);

// A fresh folder under the system's temporary directory, removed afterwards;
// with Contents::Data it starts as a copy of the game's data files, so that a
// run can change files and write its log there.
struct TempDir {
  enum class Contents { Empty, Data };
  explicit TempDir(Contents contents = Contents::Empty);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;  // empty if there is no such file
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;
  std::vector<std::string> Log() const { return ReadLog(path); }
  std::string path;
};

// What a run on the headless machine left.
struct ProgramRun {
  int status = -1;
  bool returned = false;          // the body returned (the normal end)
  std::uint32_t memoryAfter = 0;  // free memory as the body returned
  std::string console;            // what the run printed on standard output
};

// Runs body through HL_Run with the options on a fresh machine, from the
// program's start state, capturing standard output. Without a body it runs
// the whole program (SHELL_Main) and its status is the program's; with one
// the status is 0 unless body stops the program.
ProgramRun RunProgram(const HL_Options& options = {}, const std::function<void()>& body = {});

// The events of a runner script; a script that does not parse fails the test.
std::vector<EMU_ScriptEvent> ScriptEvents(const std::string& script);

// A shell command's exit status (-1 if it did not exit); output gets what it
// printed on standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// An image-set file: the 1024-byte header, then the given frame bytes.
std::string MakeJxv(std::string_view magic, std::uint8_t frames, std::uint16_t width,
                    std::uint16_t height, const std::string& pixels);
