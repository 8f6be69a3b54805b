/*
 * Builds the runner's command line from a RunnerCommand, runs it and gathers its console, log and
 * output files into a RunnerRun. The script and output files lie in a temporary folder made for
 * each run, so everything is read back before RunRunner returns. Raw texts are kept beside the
 * maps parsed from them.
 */
#include "tests/program_run.h"

#include <sstream>

#include "tests/support.h"

namespace {
void ReadHashes(RunnerRun& run) {
  std::istringstream lines(run.hashText);
  std::uint32_t frame = 0;
  std::string hash;
  while (lines >> frame >> hash) run.hashes[frame] = hash;
  // Counts distinct frames: a repeated frame number overwrites its earlier hash and is not counted
  // again.
  run.frames = static_cast<std::uint32_t>(run.hashes.size());
}

void ReadStates(RunnerRun& run) {
  std::istringstream lines(run.stateText);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    Json state = ParseJson(line);
    run.states[static_cast<std::uint32_t>(state["frame"].number)] = std::move(state);
  }
}
}  // namespace

// Memory and frame time stay 0, which leaves their options off the command line; a caller can set
// them before RunRunner.
RunnerCommand Recorded(const std::string& dataDir, const std::string& script,
                       std::uint32_t frames) {
  RunnerCommand command;
  command.dataDir = dataDir;
  command.script = script;
  command.frames = frames;
  command.hashes = true;
  command.states = true;
  return command;
}

RunnerRun RunRunner(const RunnerCommand& command) {
  const TempDir own;
  std::string line = command.under.empty() ? "" : command.under + " ";
  line += STARDUEL_HEADLESS;
  if (!command.dataDir.empty()) line += " --data " + command.dataDir;
  if (!command.script.empty()) {
    own.Write("script.txt", command.script);
    line += " --script " + own.File("script.txt");
  }
  // Zero means the option is left out, so an explicit 0 has to go through the arguments field.
  if (command.frames != 0) line += " --frames " + std::to_string(command.frames);
  if (command.memory != 0) line += " --memory " + std::to_string(command.memory);
  if (command.frameUs != 0) line += " --frame-us " + std::to_string(command.frameUs);
  if (command.hashes) line += " --hashes " + own.File("hashes.txt");
  if (command.states) line += " --state " + own.File("state.jsonl");
  if (!command.stateFrames.empty()) line += " --state-frames " + command.stateFrames;
  if (!command.arguments.empty()) line += " " + command.arguments;
  line += command.errorsApart ? " 2>" + own.File("errors.txt") : " 2>&1";
  RunnerRun run;
  run.status = RunCommand(line, &run.console);
  run.errors = own.Read("errors.txt");
  // Read only after the process has ended, and only with a data folder; otherwise the log stays
  // empty.
  if (!command.dataDir.empty()) run.log = ReadLog(command.dataDir);
  run.hashText = own.Read("hashes.txt");
  run.stateText = own.Read("state.jsonl");
  ReadHashes(run);
  ReadStates(run);
  return run;
}

// The default time limit still applies, as only the arguments and the error stream are changed.
RunnerRun RunWithArguments(const std::string& arguments) {
  RunnerCommand command;
  command.arguments = arguments;
  command.errorsApart = true;
  return RunRunner(command);
}
