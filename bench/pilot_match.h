// One match of the pilot bench: a quick match from the title on the headless
// machine at the display's frame rate, each side flown by a computer pilot
// of a level or by one of the fixed reference opponents, ended as soon as it
// is decided. Along the way it times the pilots' first reactions to threats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What flies a side: a pilot of level 1 to 3, or a reference opponent.
enum class Flyer : std::uint8_t {
  Level1,
  Level2,
  Level3,
  Still,     // never moves and never fires
  Wanderer,  // steers at random, never fires
  Gunner,    // holds fire where it starts, never moves
  Prober,    // keeps still but for one threat (Threat)
};

bool BENCH_IsPilot(Flyer flyer);
std::uint8_t BENCH_LevelOf(Flyer flyer);  // 1 to 3; 0 for a reference opponent
const char* BENCH_FlyerName(Flyer flyer);

// The prober's threat: a shot fired in a row that strikes the pilot where it
// is, the missile launched at it (the prober flies first), or a step
// towards the row from which its shots strike the pilot.
enum class Threat : std::uint8_t { Shot, Missile, Step };
constexpr std::size_t kThreats = 3;
const char* BENCH_ThreatName(Threat threat);

struct MatchPlan {
  std::array<Flyer, 2> sides{};  // the first player (missile), the second (flares)
  std::uint64_t seed = 1;        // the pilots' generator and the wanderer's
  std::uint32_t frameLimit = 12000;
  // A prober's threat; none at all in the run that shows what the pilot
  // would have done without it, which ends after frame stopAt.
  Threat probe = Threat::Shot;
  bool threat = true;
  std::uint32_t stopAt = 0;
};

enum class Outcome : std::uint8_t { FirstWon, SecondWon, Draw, Failed, Hung };

// The frames from the prober's threat first shown to the frame boundary at
// which the pilot's held keys first differ from those of the same match
// without the threat.
struct Reaction {
  std::uint8_t level = 0;
  Threat threat = Threat::Shot;
  bool answered = false;
  std::uint16_t frames = 0;
};

struct MatchEnd {
  Outcome outcome = Outcome::Failed;
  bool byTimeout = false;  // the round clock decided it
  bool byMissile = false;
  std::uint32_t frames = 0;  // frames presented when it ended
  int status = 0;            // the run's exit status, for a failed run
  std::vector<Reaction> reactions;
  // A probe: the frame its threat was first shown (0: none), and the
  // pilot's held keys at each frame boundary.
  std::uint32_t threatFrame = 0;
  std::vector<std::uint8_t> keys;
};

// Plays the match in this process (HL_Run is process-wide).
MatchEnd BENCH_PlayMatch(const MatchPlan& plan, const std::string& dataDir);
// A match against the prober twice, with its threat and without, up to the
// pilot's answer; its end carries the one reaction, or the failure.
MatchEnd BENCH_PlayProbe(const MatchPlan& plan, const std::string& dataDir);
