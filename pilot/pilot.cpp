// The pilots' start and their frame: look, decide, press.
#include "pilot/pilot.h"

#include <algorithm>
#include <charconv>

#include "pilot/record.h"
#include "platform/emu/machine.h"

std::array<Pilot, 2> Pilots;

namespace {
// A ring: frame f, counted from 1, lies in slot (f - 1) % kSightHistory, so frame 33 overwrites
// frame 1.
std::array<Sight, kSightHistory> Sights;
std::uint32_t FramesSeen = 0;

// The whole text must be a decimal number: "12x" stops before the x and fails, as do empty text, a
// sign and a value too large. A failure may still have written 12 to *value, so callers parse into
// a local.
bool ParseNumber(std::string_view text, std::uint64_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && !text.empty();
}

bool ParseOneLevel(std::string_view text, std::uint8_t* level) {
  std::uint64_t value = 0;
  if (!ParseNumber(text, &value) || value < 1 || value > kPilotLevels) return false;
  *level = static_cast<std::uint8_t>(value);
  return true;
}

// A different stream of the one seed for each pilot.
std::uint64_t PilotSeed(std::uint64_t seed, std::uint8_t index) { return seed * 2 + index; }
}  // namespace

bool PILOT_ParseComputer(std::string_view text, PILOT_Options* options) {
  if (text == "1") {
    options->flies = {true, false};
  } else if (text == "2") {
    options->flies = {false, true};
  } else if (text == "both") {
    options->flies = {true, true};
  } else {
    return false;
  }
  return true;
}

bool PILOT_ParseLevel(std::string_view text, PILOT_Options* options) {
  // Both levels are parsed into this local first, so "2,9" fails on the 9 with the options
  // untouched.
  std::array<std::uint8_t, 2> levels{};
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    if (!ParseOneLevel(text, &levels[0])) return false;
    levels[1] = levels[0];
  } else if (!ParseOneLevel(text.substr(0, comma), &levels[0]) ||
             !ParseOneLevel(text.substr(comma + 1), &levels[1])) {
    return false;
  }
  options->level = levels;
  return true;
}

bool PILOT_ParseSeed(std::string_view text, PILOT_Options* options) {
  std::uint64_t seed = 0;
  if (!ParseNumber(text, &seed)) return false;
  options->seed = seed;
  return true;
}

std::string PILOT_Describe(const PILOT_Options& options) {
  if (!options.flies[0] && !options.flies[1]) return "no computer";
  std::string text = "computer ";
  if (options.flies[0] && options.flies[1]) {
    text += "both, level " + std::to_string(options.level[0]);
    // One number stands for both pilots and "2,3" for differing ones, the forms PILOT_ParseLevel
    // takes.
    if (options.level[1] != options.level[0]) text += "," + std::to_string(options.level[1]);
  } else {
    const std::size_t index = options.flies[0] ? 0 : 1;
    text += std::to_string(index + 1) + ", level " + std::to_string(options.level[index]);
  }
  return text + ", seed " + std::to_string(options.seed);
}

void PILOT_Start(const PILOT_Options& options) {
  FramesSeen = 0;
  Sights = {};
  for (std::size_t i = 0; i < Pilots.size(); ++i) {
    Pilot& pilot = Pilots[i];
    pilot = Pilot{};
    pilot.flies = options.flies[i];
    pilot.index = static_cast<std::uint8_t>(i);
    // A level outside 1..3 (options not from the parsers) takes the nearest.
    const std::uint8_t level = std::clamp<std::uint8_t>(options.level[i], 1, kPilotLevels);
    pilot.level = &kPilotLevelTable[level - 1U];
    PILOT_Seed(pilot.random, PilotSeed(options.seed, pilot.index));
    pilot.hands.source = i == 0 ? EMU_KeySource::FirstComputer : EMU_KeySource::SecondComputer;
  }
}

const Sight& PILOT_SightAgo(std::uint32_t ago) {
  // After 3 frames, an ago of 10 becomes 2, the first frame. Before any frame, ago becomes 0 and
  // the index wraps to slot 31, which PILOT_Start left blank.
  if (ago >= FramesSeen) ago = FramesSeen == 0 ? 0 : FramesSeen - 1;
  if (ago >= kSightHistory) ago = kSightHistory - 1;
  return Sights[(FramesSeen - 1 - ago) % kSightHistory];
}

void PILOT_Frame() {
  // Counted even when no computer flies, since PILOT_Frames reports it.
  ++FramesSeen;
  if (!Pilots[0].flies && !Pilots[1].flies) return;
  Sight& now = Sights[(FramesSeen - 1) % kSightHistory];
  // Both pilots share this one look, taken before either decides.
  PILOT_Look(now, FramesSeen, EMU_Ticks());
  for (Pilot& pilot : Pilots) {
    if (!pilot.flies) continue;
    for (std::size_t i = 0; i < pilot.hands.map.size(); ++i) {
      pilot.hands.map[i] = Players[pilot.index].keys[i];  // the key map is the game's own
    }
    // The order matters: on a new screen PILOT_FrontEnd clears every wanted key, which would wipe
    // PILOT_Fly's choices if it ran later, and PILOT_Press comes last to send this frame's
    // decisions.
    PILOT_FrontEnd(pilot, now);
    if (now.screen == Screen::Match) PILOT_Fly(pilot);
    PILOT_Press(pilot.hands);
  }
}

std::uint32_t PILOT_Frames() { return FramesSeen; }
