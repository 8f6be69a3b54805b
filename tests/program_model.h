// What the program does with the memory budget, the log and the console
// along a path through it, worked out from the data files alone: the steps
// in the order the program takes them, and what a run with a given amount
// of free memory must end with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ModelStep {
  enum class Kind { Log, Take, Release, Stop, Mark };
  enum class Block { Frame, FrameBuffer, Stars };
  Kind kind = Kind::Log;
  Block block = Block::Frame;
  std::uint32_t bytes = 0;
  std::string text;  // Log: the line; Take of a frame: the file; Stop: the message
};

struct ModelOutcome {
  int status = 0;
  std::string console;
  std::vector<std::string> log;
  std::uint32_t memoryAfter = 0;     // free memory at the normal end
  std::vector<std::uint32_t> marks;  // free memory at each Mark reached
  std::size_t stepsDone = 0;         // steps taken before the end or the stop
};

class ProgramModel {
 public:
  explicit ProgramModel(std::string dataDir) : dataDir_(std::move(dataDir)) {}

  // Start-up; weaponsStop is the weapon table's fatal message, if it has one.
  void StartUp(const std::optional<std::string>& weaponsStop = std::nullopt);
  // One visit of the title menu: the logo is loaded and released again. The
  // mark, if asked for, lies while the logo is held.
  void TitleVisit(bool mark = false);
  // Leaving the star count screen with the count it shows.
  void LeaveStarCount(std::uint16_t count);
  void ShutDown();

  ModelOutcome Run(std::uint32_t memory) const;
  // Every amount of free memory at which one more block starts to fit, in
  // increasing order: below the first the first block does not fit.
  std::vector<std::uint32_t> Boundaries() const;
  const std::vector<ModelStep>& Steps() const { return steps_; }

 private:
  void LoadPicture(const std::string& name);
  void Take(ModelStep::Block block, std::uint32_t bytes, const std::string& file = "");
  void Release(std::uint32_t bytes);

  std::string dataDir_;
  std::vector<ModelStep> steps_;
  std::uint32_t held_ = 0;   // blocks held for the whole run
  std::uint32_t stars_ = 0;  // bytes of the current stars
};
