// starduel-headless: the command line of the headless machine.
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless/run.h"

namespace {
constexpr const char* kUsage =
    "usage: starduel-headless [--data DIR] [--script FILE] [--frames N] [--memory BYTES]\n"
    "                         [--frame-us N] [--frame-units N] [--dump DIR]\n"
    "                         [--dump-format png|raw] [--dump-frames LIST] [--hashes FILE]\n"
    "                         [--state FILE] [--state-frames LIST] [--computer 1|2|both]\n"
    "                         [--level N|N,M] [--pilot-seed N]\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "starduel-headless: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

template <typename Number>
bool ParseCount(const char* text, Number* value) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, *value);
  return error == std::errc() && at == end && at != text;
}
}  // namespace

int main(int argc, char** argv) {
  HL_Options options;
  std::string scriptPath;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Usage("missing value after " + flag);
    const char* value = argv[++i];
    bool ok = true;
    if (flag == "--data") {
      options.dataDir = value;
    } else if (flag == "--script") {
      scriptPath = value;
    } else if (flag == "--frames") {
      ok = ParseCount(value, &options.frames);
    } else if (flag == "--memory") {
      ok = ParseCount(value, &options.memory);
    } else if (flag == "--frame-us") {
      ok = ParseCount(value, &options.frameMicroseconds);
    } else if (flag == "--frame-units") {
      ok = ParseCount(value, &options.frameUnits) && options.frameUnits != 0;
    } else if (flag == "--dump") {
      options.dumpDir = value;
    } else if (flag == "--dump-format") {
      ok = std::strcmp(value, "png") == 0 || std::strcmp(value, "raw") == 0;
      options.dumpRaw = std::strcmp(value, "raw") == 0;
    } else if (flag == "--dump-frames") {
      options.dumpFrames = EMU_ParseFrameList(value);
      ok = options.dumpFrames.has_value();
    } else if (flag == "--hashes") {
      options.hashesFile = value;
    } else if (flag == "--state") {
      options.stateFile = value;
    } else if (flag == "--state-frames") {
      options.stateFrames = EMU_ParseFrameList(value);
      ok = options.stateFrames.has_value();
    } else if (flag == "--computer") {
      ok = PILOT_ParseComputer(value, &options.pilots);
    } else if (flag == "--level") {
      ok = PILOT_ParseLevel(value, &options.pilots);
    } else if (flag == "--pilot-seed") {
      ok = PILOT_ParseSeed(value, &options.pilots);
    } else {
      return Usage("unknown option " + flag);
    }
    if (!ok) return Usage("bad value '" + std::string(value) + "' for " + flag);
  }
  if (!scriptPath.empty()) {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) return Usage("cannot read script " + scriptPath);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto events = EMU_ParseScript(text.str(), &error);
    if (!events) {
      std::fprintf(stderr, "starduel-headless: %s: %s\n", scriptPath.c_str(), error.c_str());
      return kExitUsage;
    }
    options.events = std::move(*events);
  }
  // Output paths are taken relative to where the runner was started, before
  // it enters the data folder.
  auto absolute = [](std::string& path) {
    if (path.empty() || path[0] == '/') return;
    std::array<char, 4096> cwd{};
    if (getcwd(cwd.data(), cwd.size()) != nullptr) path = std::string(cwd.data()) + "/" + path;
  };
  absolute(options.dumpDir);
  absolute(options.hashesFile);
  absolute(options.stateFile);
  if (!options.dumpDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDir, error);
    if (error) return Usage("cannot create dump folder " + options.dumpDir);
  }
  return HL_Run(options);
}
