// Helpers for tests that run the program's code on the headless machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/headless/run.h"

// A fresh folder under the system's temporary directory, removed afterwards.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::string path;
};

// Runs body as the program on a fresh headless machine, from the program's
// start state (exit status 0 unless body stops the program).
int RunOnMachine(const std::function<void()>& body, const HL_Options& options = {});

// Runs a shell command; returns its exit status and sets output to what it
// printed on standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// An image-set file: the 1024-byte header, then the given frame bytes.
std::string MakeJxv(std::string_view magic, std::uint8_t frames, std::uint16_t width,
                    std::uint16_t height, const std::string& pixels);
