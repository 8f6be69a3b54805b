/*
 * Gives tests a throwaway folder and runs code for them, in-process through HL_Run or as a shell
 * command. Files are read and written in binary, so the CR LF ends that ReadLog splits on arrive
 * unchanged.
 */
#include "tests/support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/pc.h"

TempDir::TempDir(Contents contents) {
  std::string pattern = (std::filesystem::temp_directory_path() / "starduel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
  if (contents == Contents::Empty) return;
  for (const char* name : kDataFiles) {
    std::filesystem::copy_file(std::string(STARDUEL_DATA_DIR) + "/" + name, File(name));
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
}

namespace {
// A missing file reads as an empty string, just like an empty one.
std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::string TempDir::Read(const std::string& name) const { return ReadBytes(File(name)); }

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

void TempDir::Remove(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::remove(File(name), ignored);
}

std::vector<std::string> ReadLog(const std::string& folder) {
  const std::string text = ReadBytes(folder + "/SHIPS.LOG");
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Text after the last CR LF counts as a line, but a final CR LF adds no empty one: a, CR LF, b
  // gives two lines, and a, CR LF gives one.
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

ProgramRun RunProgram(const HL_Options& options, const std::function<void()>& body) {
  ProgramRun run;
  const bool failedBefore = testing::Test::HasFailure();
  // GoogleTest allows one capture of standard output at a time, so a body must not call RunProgram
  // itself.
  testing::internal::CaptureStdout();
  run.status = HL_Run(options, [&run, &body] {
    int status = 0;
    if (body) {
      body();
    } else {
      status = SHELL_Main();
    }
    // Reached only when the body returns; one that stops the program leaves memoryAfter at 0 and
    // returned false.
    run.memoryAfter = PC_MemFree();
    run.returned = true;
    return status;
  });
  run.console = testing::internal::GetCapturedStdout();
  // A check that failed inside the run printed its message into the capture.
  if (testing::Test::HasFailure() && !failedBefore) std::fputs(run.console.c_str(), stdout);
  return run;
}

std::vector<EMU_ScriptEvent> ScriptEvents(const std::string& script) {
  std::string error;
  auto events = EMU_ParseScript(script, &error);
  EXPECT_TRUE(events.has_value()) << error;
  return events ? std::move(*events) : std::vector<EMU_ScriptEvent>{};
}

int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  // Drains the pipe before pclose waits for the command, which could otherwise be cut off while
  // still writing.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    text.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeJxv(std::string_view magic, std::uint8_t frames, std::uint16_t width,
                    std::uint16_t height, const std::string& pixels) {
  // The header is zero except for the magic, the frame count and two sizes stored low byte first:
  // width 320 becomes 64, then 1. The pixels follow as given; their length is not compared with
  // the header.
  std::string file(1024, '\0');
  file.replace(0, magic.size(), magic);
  file[5] = static_cast<char>(frames);
  file[6] = static_cast<char>(width & 0xFF);
  file[7] = static_cast<char>(width >> 8);
  file[8] = static_cast<char>(height & 0xFF);
  file[9] = static_cast<char>(height >> 8);
  return file + pixels;
}
