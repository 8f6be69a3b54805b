/*
 * Turns the picture files' headers and sizes into a list of log, memory and stop steps, then plays
 * that list against a memory budget without starting the program. StartUp, TitleVisit,
 * LeaveStarCount and ShutDown only append to the list, so their call order is the path modelled.
 * Run and Boundaries read it and can be repeated. The byte totals set by StartUp are what
 * LeaveStarCount and ShutDown give back, so StartUp comes first.
 */
#include "tests/program_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
constexpr std::uint32_t kHeaderBytes = 1024;
constexpr std::uint32_t kSetCapacity = 100;
constexpr std::uint32_t kFrameBufferBytes = 64000;
constexpr std::uint32_t kStarBytes = 6;
constexpr std::uint32_t kMaxStars = 10000;
constexpr std::uint16_t kStartStars = 100;

std::optional<std::string> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A count of 0 still takes one star's 6 bytes, 100 takes 600, and anything above 10000 takes
// 60000.
std::uint32_t StarBytes(std::uint16_t count) {
  return std::clamp<std::uint32_t>(count, 1, kMaxStars) * kStarBytes;
}
}  // namespace

void ProgramModel::Take(ModelStep::Block block, std::uint32_t bytes, const std::string& file) {
  ModelStep step;
  step.kind = ModelStep::Kind::Take;
  step.block = block;
  step.bytes = bytes;
  step.text = file;
  steps_.push_back(step);
}

void ProgramModel::Release(std::uint32_t bytes) {
  ModelStep step;
  step.kind = ModelStep::Kind::Release;
  step.bytes = bytes;
  steps_.push_back(step);
}

// A frame is taken once it fits; one that the file holds only in part is
// given back at once and ends the load.
void ProgramModel::LoadPicture(const std::string& name) {
  const auto bytes = ReadAll(dataDir_ + "/" + name);
  const std::string line = "JXV_LOAD (" + name + ") : ";
  steps_.push_back({ModelStep::Kind::Log, {}, 0, line + (bytes ? "ok" : "error;")});
  if (!bytes) return;
  std::array<unsigned char, 10> header{};
  // The zeroed header and the bounded copy let a file shorter than 10 bytes be read: its missing
  // fields count as 0.
  std::memcpy(header.data(), bytes->data(), std::min(bytes->size(), header.size()));
  if (std::memcmp(header.data(), "JXV", 3) != 0) return;
  // Sizes are stored low byte first: bytes 64 and 1 give 64 + 256 = 320.
  const std::uint32_t width = header[6] | header[7] << 8;
  const std::uint32_t height = header[8] | header[9] << 8;
  const std::uint32_t frameSize = width * height;
  // The zero check also protects the division below. Two 16-bit factors cannot overflow the 32-bit
  // product.
  if (frameSize == 0 || frameSize >= 65536) return;
  const std::uint32_t count = std::min<std::uint32_t>(header[5], kSetCapacity);
  // Whole frames behind the header. With two and a half frames of data and a count of 5, the third
  // is taken, released and ends the load.
  const std::size_t complete =
      bytes->size() > kHeaderBytes ? (bytes->size() - kHeaderBytes) / frameSize : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Take(ModelStep::Block::Frame, frameSize, name);
    if (i >= complete) {
      Release(frameSize);
      return;
    }
    // The logo stays out of the held total because TitleVisit releases it itself; ShutDown would
    // otherwise free it twice.
    if (name != "MEGALOGO.JXV") held_ += frameSize;
  }
}

void ProgramModel::StartUp(const std::optional<std::string>& weaponsStop) {
  LoadPicture("SHIPS.JXV");
  LoadPicture("PROJ.JXV");
  LoadPicture("SHD.JXV");
  Take(ModelStep::Block::FrameBuffer, kFrameBufferBytes);
  steps_.push_back({ModelStep::Kind::Log, {}, 0, "VGA_INIT : ok"});
  held_ += kFrameBufferBytes;
  stars_ = StarBytes(kStartStars);
  Take(ModelStep::Block::Stars, stars_);
  // Steps after a Stop are still listed, but Run and Boundaries end there.
  if (weaponsStop) steps_.push_back({ModelStep::Kind::Stop, {}, 0, *weaponsStop});
  LoadPicture("FONT6X6.JXV");
  LoadPicture("NUM6X6.JXV");
}

void ProgramModel::TitleVisit(bool mark) {
  const std::size_t first = steps_.size();
  LoadPicture("MEGALOGO.JXV");
  std::uint32_t logo = 0;
  // Sums only the steps this load added, so a partly stored frame, taken and given back, cancels
  // out.
  for (std::size_t i = first; i < steps_.size(); ++i) {
    if (steps_[i].kind == ModelStep::Kind::Take) logo += steps_[i].bytes;
    if (steps_[i].kind == ModelStep::Kind::Release) logo -= steps_[i].bytes;
  }
  if (mark) steps_.push_back({ModelStep::Kind::Mark, {}, 0, ""});
  if (logo > 0) Release(logo);
}

void ProgramModel::LeaveStarCount(std::uint16_t count) {
  // The old block goes first, so its space counts for the new one: from 100 to 200 stars, 600 free
  // bytes are enough for the 1200 needed.
  Release(stars_);
  stars_ = StarBytes(count);
  Take(ModelStep::Block::Stars, stars_);
}

void ProgramModel::ShutDown() { Release(held_ + stars_); }

ModelOutcome ProgramModel::Run(std::uint32_t memory) const {
  ModelOutcome out;
  std::uint32_t free = memory;
  for (const ModelStep& step : steps_) {
    // Counted before the step is tried, so a step that stops the run is included.
    ++out.stepsDone;
    switch (step.kind) {
      case ModelStep::Kind::Log: out.log.push_back(step.text); break;
      case ModelStep::Kind::Mark: out.marks.push_back(free); break;
      case ModelStep::Kind::Release: free += step.bytes; break;
      case ModelStep::Kind::Stop:
        out.status = 1;
        out.log.push_back(step.text);
        out.console = step.text + "\n";
        return out;
      case ModelStep::Kind::Take:
        // An exact fit succeeds and leaves 0 free. On failure, the free amount in the message is
        // what earlier steps left.
        if (step.bytes <= free) {
          free -= step.bytes;
          break;
        }
        out.status = 1;
        if (step.block == ModelStep::Block::Frame) {
          out.log.push_back("error");
          out.console = "JXV_Load : not enough memory (" + std::to_string(step.bytes) + "/" +
                        std::to_string(free) + " needed/free)\n  file:" + step.text + "\n";
        } else if (step.block == ModelStep::Block::FrameBuffer) {
          out.log.push_back("VGA_INIT : error");
          out.console = "VGA_INIT : not enough memory to allocate double buffer\n";
        } else {
          out.log.push_back("Not enough memory for stars");
          out.console = "Not enough memory for stars\n";
        }
        return out;
    }
  }
  out.memoryAfter = free;
  return out;
}

std::vector<std::uint32_t> ProgramModel::Boundaries() const {
  std::vector<std::uint32_t> boundaries;
  std::uint32_t inUse = 0;
  std::uint32_t needed = 0;
  for (const ModelStep& step : steps_) {
    if (step.kind == ModelStep::Kind::Stop) break;
    if (step.kind == ModelStep::Kind::Release) inUse -= step.bytes;
    if (step.kind != ModelStep::Kind::Take) continue;
    inUse += step.bytes;
    // Only a new peak is a boundary: take 600, release 600, take 1200 gives 600 and 1200, while a
    // later take of 300 alone adds nothing.
    if (inUse > needed) {
      needed = inUse;
      boundaries.push_back(needed);
    }
  }
  return boundaries;
}
