#include "tests/program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/pc.h"
#include "tests/support.h"

ProgramRun RunWholeProgram(const HL_Options& options) {
  ProgramRun run;
  testing::internal::CaptureStdout();
  run.status = HL_Run(options, [&run] {
    const int status = SHELL_Main();
    run.memoryAfter = PC_MemFree();
    run.returned = true;
    return status;
  });
  run.console = testing::internal::GetCapturedStdout();
  return run;
}

DataCopy::DataCopy() {
  std::string pattern = (std::filesystem::temp_directory_path() / "starduel-data-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
  for (const char* name : kDataFiles) {
    std::filesystem::copy_file(std::string(STARDUEL_DATA_DIR) + "/" + name, File(name));
  }
}

DataCopy::~DataCopy() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string DataCopy::ReadFile(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void DataCopy::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
}

void DataCopy::Remove(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::remove(File(name), ignored);
}

std::vector<std::string> DataCopy::Log() const {
  const std::string text = ReadFile("SHIPS.LOG");
  std::vector<std::string> lines;
  std::size_t at = 0;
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

RunnerRun RunRunner(const DataCopy& data, const std::string& script,
                    const std::vector<std::uint32_t>& stateFrames) {
  const TempDir out;
  out.Write("script.txt", script);
  std::string command = "timeout 120 " + std::string(STARDUEL_HEADLESS) + " --data " + data.path +
                        " --script " + out.File("script.txt") + " --frames 5000 --hashes " +
                        out.File("hashes.txt");
  if (!stateFrames.empty()) {
    command += " --state " + out.File("state.jsonl") + " --state-frames ";
    for (std::size_t i = 0; i < stateFrames.size(); ++i) {
      command += (i > 0 ? "," : "") + std::to_string(stateFrames[i]);
    }
  }
  RunnerRun run;
  run.status = RunCommand(command + " 2>&1", &run.console);
  run.log = data.Log();
  std::istringstream hashes(out.Read("hashes.txt"));
  std::string line;
  while (std::getline(hashes, line)) ++run.frames;
  std::istringstream states(out.Read("state.jsonl"));
  while (std::getline(states, line)) {
    Json state = ParseJson(line);
    run.states[static_cast<std::uint32_t>(state["frame"].number)] = std::move(state);
  }
  return run;
}
