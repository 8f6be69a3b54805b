// A random player for the whole program: from the headless runner's frame
// callback it sends keys through every screen (title menu, name boxes,
// weapon selection, star count, the option toggles) and plays matches of
// any length with both ships, sometimes thousands of key events in one
// frame; after every frame it checks what must always hold. It follows the
// program's screens by their fixed pace of one key read per frame and
// checks, at every change of screen, that the program went where it meant.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

struct SoakFigures {
  std::uint32_t frames = 0;
  std::uint32_t titleChoices = 0;
  std::uint32_t quickMatches = 0;
  std::uint32_t customMatches = 0;
  std::uint32_t superLaserMatches = 0;
  std::uint32_t starCountVisits = 0;
  std::uint32_t retraceToggles = 0;
  std::uint32_t timerToggles = 0;
  std::uint64_t matchFrames = 0;
  std::uint32_t longestMatch = 0;
  std::uint32_t shotDown = 0;  // ships destroyed by a shot or the missile
  std::uint32_t timeouts = 0;  // ships destroyed by the round clock
  std::uint32_t mostShotsInFlight = 0;
  std::uint32_t mostStars = 0;
  std::uint32_t menuStorms = 0;
  std::uint32_t matchStorms = 0;
  std::uint64_t keyEvents = 0;
};

class SoakDriver {
 public:
  // Plays for about the given number of frames, then chooses EXIT.
  SoakDriver(std::uint32_t seed, std::uint32_t frames, bool recordScript);
  void OnFrame(std::uint32_t frame);

  bool Failed() const { return !failures_.empty(); }
  const std::vector<std::string>& Failures() const { return failures_; }
  // Every key event sent, as a runner script that replays the run.
  const std::string& Script() const { return script_; }
  const SoakFigures& Figures() const { return figures_; }

 private:
  struct Step {
    enum class Kind { Keys, ReleaseAll, Until, Check, Play };
    Kind kind = Kind::Keys;
    std::vector<std::pair<std::string, bool>> keys;  // key name, down
    std::uint32_t after = 1;                         // Keys: frames to the next step
    std::function<bool()> holds;                     // Until, Check
    std::string what;
    std::uint32_t frames = 0;  // Play: match frames; Until: the most frames to wait
  };

  void CheckInvariants();
  void Fail(const std::string& what);
  void Send(const std::string& name, bool down);
  void RunSteps();

  // Planning, from the title menu on.
  void PlanEpisode();
  void PlanTitleChoice(std::uint8_t item);
  void PlanNames(bool hiddenPilot);
  void PlanSelection();
  void PlanMatch();
  void PlanStarCount();
  // Thousands of taps in one frame; returns the keys in the order sent.
  std::vector<std::string> PlanStorm(const std::vector<std::string>& keys, std::uint32_t after);

  void Tap(const std::string& name, std::uint32_t after);
  void Keys(std::vector<std::pair<std::string, bool>> keys, std::uint32_t after);
  void Until(std::function<bool()> holds, std::string what, std::uint32_t limit);
  void Check(std::function<bool()> holds, std::string what);
  const std::string& Pick(const std::vector<std::string>& keys);
  std::uint32_t Range(std::uint32_t low, std::uint32_t high);
  bool Chance(double p);

  // One match frame of both players; sometimes a storm.
  void PlayMatchFrame();
  void ToggleKey(const std::string& name);

  std::mt19937 random_;
  std::uint32_t budget_;
  bool record_;
  std::uint32_t frame_ = 0;
  std::deque<Step> steps_;
  std::uint32_t wait_ = 0;
  std::uint32_t waited_ = 0;
  bool exitChosen_ = false;

  std::uint8_t highlight_ = 0;             // the title menu's highlighted item
  std::set<std::string> held_;             // keys the driver holds down
  std::array<std::uint8_t, 129> model_{};  // KeyState as the handler must keep it
  bool installed_ = false;
  std::uint32_t matchStart_ = 0;
  std::uint32_t stormIn_ = 0;                // match frames until a storm; 0: none
  bool ceaseOnHullHit_ = false;              // both stop firing once a hull is hit
  bool ceasefire_ = false;                   // nobody fires
  std::array<std::uint8_t, 2> destroyed_{};  // as the last match frame left them
  std::uint8_t result_ = 255;
  std::set<std::uint32_t> accounts_;  // free memory plus the stars' bytes, as seen

  std::vector<std::string> failures_;
  std::string script_;
  SoakFigures figures_;
};
