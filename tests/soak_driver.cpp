#include "tests/soak_driver.h"

#include <algorithm>

#include "duel/player.h"
#include "gfx/stars.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/emu/script.h"
#include "platform/headless/run.h"
#include "platform/pc.h"
#include "shell/settings.h"

namespace {
constexpr std::uint8_t kExitItem = 5;
constexpr std::uint32_t kStarBytes = 6;
constexpr std::uint32_t kExitReserve = 400;  // frames kept for the way to EXIT
constexpr std::size_t kMostFailures = 20;
constexpr std::uint8_t kGreyPrefixEntry = 0xE0 - 0x80;  // the prefix byte clears this entry
constexpr std::uint32_t kBiosQueue = 15;
constexpr std::uint32_t kPastTheRound = 7000;  // frames: 98 s at the soak's pace

using Names = std::vector<std::string>;

const Names kLetters = {"A", "B", "C", "E", "F", "G", "H", "I", "J", "K", "L",
                        "M", "N", "O", "P", "Q", "R", "T", "U", "V", "Y", "Z"};
const Names kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// Keys that do nothing in the title menu.
const Names kTitleNoise = {"Q", "E", "K", "5", "Space", "Esc", "Left", "Right", "Tab", "F1"};
const Names kTitleStorm = {"Up", "Down", "Q", "Z", "5", "Esc"};
// Keys an entry box reads: characters, and keys that give none.
const Names kBoxKeys = {"A",         "K",     "Z",     "M",      "3",     "Space",
                        "Backspace", "Minus", "Comma", "Period", "Left",  "Right",
                        "Up",        "Down",  "F1",    "Home",   "Slash", "Quote"};
const Names kBoxStorm = {"A", "B", "Y", "Z", "7", "Backspace", "Space"};
const Names kSelectionKeys = {"Up", "Down", "Left", "Right", "Q", "Space", "Tab", "F1"};
const Names kArrows = {"Up", "Down", "Left", "Right"};
const Names kStarCountKeys = {"Up", "Down", "Up", "Down", "Q", "Esc", "Tab", "4"};
const Names kUpDown = {"Up", "Down"};

// Each player's keys by role: up, down, left, right, fire, and the fixed
// missile and countermeasure keys; a role may have several keys that send
// the same make code.
const std::array<std::array<Names, 6>, 2> kRoles = {{
    {{{"Up", "KP8"},
      {"Down", "KP2"},
      {"Left", "KP4"},
      {"Right", "KP6"},
      {"LCtrl", "RCtrl"},
      {"RShift"}}},
    {{{"W"}, {"S"}, {"A"}, {"D"}, {"LAlt", "RAlt"}, {"X"}}},
}};
// Keys a match reads no meaning from (Esc would end it).
const Names kMatchNoise = {"Q", "E",      "Enter", "Space", "Tab",     "F1",      "F12",
                           "1", "LShift", "0x5d",  "0x7f",  "NumLock", "CapsLock"};

std::vector<std::string> MatchKeys() {
  Names all = kMatchNoise;
  for (const auto& player : kRoles) {
    for (const Names& role : player) all.insert(all.end(), role.begin(), role.end());
  }
  return all;
}
const Names kMatchKeys = MatchKeys();
constexpr std::size_t kFireRole = 4;
constexpr std::size_t kSpecialRole = 5;

std::uint16_t StarsFor(std::uint16_t count) { return std::min<std::uint16_t>(count, 10000); }
}  // namespace

SoakDriver::SoakDriver(std::uint32_t seed, std::uint32_t frames, bool recordScript)
    : random_(seed), budget_(frames), record_(recordScript) {}

std::uint32_t SoakDriver::Range(std::uint32_t low, std::uint32_t high) {
  return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
}

bool SoakDriver::Chance(double p) { return std::bernoulli_distribution(p)(random_); }

const std::string& SoakDriver::Pick(const Names& keys) {
  return keys[Range(0, static_cast<std::uint32_t>(keys.size() - 1))];
}

void SoakDriver::Fail(const std::string& what) {
  if (failures_.size() < kMostFailures) {
    failures_.push_back("frame " + std::to_string(frame_) + ": " + what);
  }
}

// As a script event of this frame: the bytes go to whatever routine is
// installed. With the match's handler installed, KeyState must follow them.
void SoakDriver::Send(const std::string& name, bool down) {
  const auto key = EMU_KeyByName(name);
  if (!key) {
    Fail("no key named " + name);
    return;
  }
  if (KBD_Installed()) {
    if (key->grey) model_[kGreyPrefixEntry] = 0;
    const auto code = static_cast<std::uint8_t>(down ? key->make : key->make | 0x80);
    if (code <= 128) {
      model_[code] = 1;
    } else {
      model_[code - 128] = 0;
    }
  }
  EMU_KeyEvent(*key, down);
  if (down) {
    held_.insert(name);
  } else {
    held_.erase(name);
  }
  ++figures_.keyEvents;
  if (record_) {
    script_ += std::to_string(frame_) + (down ? " down " : " up ") + name + "\n";
  }
}

void SoakDriver::CheckInvariants() {
  const bool installed = KBD_Installed();
  if (installed && !installed_) {
    model_.fill(0);  // the handler was installed since the last frame
    matchStart_ = frame_;
  }
  if (!installed && installed_) {
    const std::uint32_t length = frame_ - matchStart_;
    figures_.matchFrames += length;
    figures_.longestMatch = std::max(figures_.longestMatch, length);
    for (const std::uint8_t destroyed : destroyed_) {
      if (destroyed == 0) continue;
      if (result_ == 255) {
        ++figures_.timeouts;
      } else {
        ++figures_.shotDown;
      }
    }
  }
  installed_ = installed;
  for (std::size_t code = 0; code < KeyState.size(); ++code) {
    if (KeyState[code].load() != model_[code]) {
      Fail("KeyState[" + std::to_string(code) + "] is " + std::to_string(KeyState[code].load()));
    }
  }
  for (std::size_t i = 0; i < Players.size(); ++i) {
    const Player& p = Players[i];
    const std::string who = "player " + std::to_string(i + 1) + ": ";
    std::uint32_t active = 0;
    for (const Shot& s : p.shots) {
      if (s.active == 0) continue;
      ++active;
      if (s.x < 1 || s.x > 311 || s.y < 8 || s.y > 184) {
        Fail(who + "shot at " + std::to_string(s.x) + "," + std::to_string(s.y));
      }
    }
    if (active != p.shotsInFlight) {
      Fail(who + std::to_string(active) + " active shots, shotsInFlight " +
           std::to_string(p.shotsInFlight));
    }
    if (p.x < p.minX || p.x > p.maxX || p.y < 4 || p.y > 180) {
      Fail(who + "ship at " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    if (p.shieldLevel > 8 || p.hull > 8 || (p.destroyed != 0 && p.hull != 0)) {
      Fail(who + "shield " + std::to_string(p.shieldLevel) + " hull " + std::to_string(p.hull));
    }
    figures_.mostShotsInFlight = std::max<std::uint32_t>(figures_.mostShotsInFlight, active);
    if (installed) destroyed_[i] = p.destroyed;
  }
  if (installed) result_ = MatchResult;
  if (MatchResult != 255 && MatchResult > 1) Fail("MatchResult " + std::to_string(MatchResult));
  if (RoundClock > 90) Fail("RoundClock " + std::to_string(RoundClock));
  if (StarsInUse > 10000 || Stars == nullptr) Fail("stars " + std::to_string(StarsInUse));
  figures_.mostStars = std::max<std::uint32_t>(figures_.mostStars, StarsInUse);
  if (PC_VideoMode() != kModeGraphics || FrameBuffer == nullptr) Fail("not in graphics mode");
  // What the program holds changes only by the stars and the title's logo.
  accounts_.insert(PC_MemFree() + kStarBytes * StarsInUse);
  if (accounts_.size() > 2) Fail("free memory drifts: " + std::to_string(PC_MemFree()));
}

void SoakDriver::OnFrame(std::uint32_t frame) {
  frame_ = frame;
  figures_.frames = frame;
  CheckInvariants();
  if (wait_ > 0 && --wait_ > 0) return;
  RunSteps();
}

void SoakDriver::RunSteps() {
  while (true) {
    if (steps_.empty()) {
      if (exitChosen_) return;
      PlanEpisode();
    }
    Step& step = steps_.front();
    switch (step.kind) {
      case Step::Kind::Keys:
        for (const auto& [name, down] : step.keys) Send(name, down);
        wait_ = step.after;
        steps_.pop_front();
        if (wait_ > 0) return;
        break;
      case Step::Kind::ReleaseAll: {
        const std::set<std::string> held = held_;
        for (const std::string& name : held) Send(name, false);
        wait_ = 1;
        steps_.pop_front();
        return;
      }
      case Step::Kind::Check:
        if (!step.holds()) Fail(step.what);
        steps_.pop_front();
        break;
      case Step::Kind::Until:
        if (step.holds()) {
          waited_ = 0;
          steps_.pop_front();
          break;
        }
        if (++waited_ > step.frames) {
          Fail("lost: " + step.what);
          waited_ = 0;
          steps_.pop_front();
          break;
        }
        return;
      case Step::Kind::Play:
        if (!KBD_Installed()) Fail("the match ended before Esc");
        PlayMatchFrame();
        if (--step.frames == 0) steps_.pop_front();
        return;
    }
  }
}

void SoakDriver::Tap(const std::string& name, std::uint32_t after) {
  Keys({{name, true}, {name, false}}, after);
}

void SoakDriver::Keys(std::vector<std::pair<std::string, bool>> keys, std::uint32_t after) {
  Step step;
  step.kind = Step::Kind::Keys;
  step.keys = std::move(keys);
  step.after = after;
  steps_.push_back(std::move(step));
}

void SoakDriver::Until(std::function<bool()> holds, std::string what, std::uint32_t limit) {
  Step step;
  step.kind = Step::Kind::Until;
  step.holds = std::move(holds);
  step.what = std::move(what);
  step.frames = limit;
  steps_.push_back(std::move(step));
}

void SoakDriver::Check(std::function<bool()> holds, std::string what) {
  Step step;
  step.kind = Step::Kind::Check;
  step.holds = std::move(holds);
  step.what = std::move(what);
  steps_.push_back(std::move(step));
}

// The queue keeps the first 15 strokes; each tap here gives one, and the
// screens read one a frame, so the storm has played out after "after".
std::vector<std::string> SoakDriver::PlanStorm(const Names& keys, std::uint32_t after) {
  const std::uint32_t taps = Range(1000, 4000);
  std::vector<std::pair<std::string, bool>> events;
  std::vector<std::string> sent;
  for (std::uint32_t i = 0; i < taps; ++i) {
    const std::string& name = Pick(keys);
    events.emplace_back(name, true);
    events.emplace_back(name, false);
    sent.push_back(name);
  }
  Keys(std::move(events), after);
  ++figures_.menuStorms;
  return sent;
}

void SoakDriver::PlanEpisode() {
  if (frame_ + kExitReserve > budget_) {
    PlanTitleChoice(kExitItem);
    exitChosen_ = true;
    return;
  }
  const std::uint32_t r = Range(0, 99);
  const std::uint8_t item = r < 35 ? 0 : r < 65 ? 1 : r < 70 ? 2 : r < 78 ? 3 : 4;
  PlanTitleChoice(item);
  switch (item) {
    case 0:
      ++figures_.quickMatches;
      PlanNames(false);
      PlanMatch();
      break;
    case 1: {
      ++figures_.customMatches;
      const bool hidden = Chance(0.15);
      PlanNames(hidden);
      PlanSelection();
      PlanSelection();
      if (hidden) {
        ++figures_.superLaserMatches;
        Check([] { return Players[0].weaponName == "SUPER LASER"; }, "the hidden pilot's laser");
      }
      PlanMatch();
      break;
    }
    case 2: {
      ++figures_.retraceToggles;
      const std::uint8_t expected = RetraceOption == 0 ? 1 : 0;
      Check([expected] { return RetraceOption == expected; }, "the retrace option toggles");
      break;
    }
    case 3: {
      ++figures_.timerToggles;
      const std::uint8_t expected = TimerOption == 0 ? 1 : 0;
      Check([expected] { return TimerOption == expected; }, "the timer option toggles");
      break;
    }
    default:
      ++figures_.starCountVisits;
      PlanStarCount();
      break;
  }
}

// Random draws are never two arguments of one call, whose order the
// compilers choose: a seed gives the same run with every compiler.

// Some keys the menu ignores or follows, sometimes a storm, then the way to
// the item and Enter; two frames later the program has acted on it.
void SoakDriver::PlanTitleChoice(std::uint8_t item) {
  ++figures_.titleChoices;
  const std::uint8_t start = highlight_;
  Check([start] { return MenuChoice == start; }, "the title menu starts on the last choice");
  const auto move = [this](const std::string& name) {
    if (name == "Up") highlight_ = highlight_ == 0 ? kExitItem : highlight_ - 1;
    if (name == "Down") highlight_ = highlight_ == kExitItem ? 0 : highlight_ + 1;
  };
  for (std::uint32_t n = Range(0, 4); n > 0; --n) {
    const std::string& name = Chance(0.4) ? Pick(kUpDown) : Pick(kTitleNoise);
    move(name);
    Tap(name, Range(1, 3));
  }
  if (Chance(0.05)) {
    const std::vector<std::string> storm = PlanStorm(kTitleStorm, kBiosQueue + 5);
    for (std::size_t i = 0; i < kBiosQueue; ++i) move(storm[i]);
  }
  const int down = (item - highlight_ + 6) % 6;
  for (int k = 0; k < (down <= 3 ? down : 6 - down); ++k) {
    const std::string name = down <= 3 ? "Down" : "Up";
    move(name);
    Tap(name, Range(1, 2));
  }
  Tap("Enter", 2);
  if (item != kExitItem) {
    Check([item] { return MenuChoice == item; },
          "the title menu chose item " + std::to_string(item));
  }
}

void SoakDriver::PlanNames(bool hiddenPilot) {
  for (int box = 0; box < 2; ++box) {
    if (box == 0 && hiddenPilot) {
      for (int k = 0; k < 10; ++k) Tap("Backspace", 1);
      for (const char c : std::string("CORSAIRMAX")) Tap(std::string(1, c), 1);
      Tap("Enter", 2);
      continue;
    }
    for (std::uint32_t n = Range(0, 12); n > 0; --n) {
      const std::string& name = Pick(kBoxKeys);
      if (Chance(0.2) && name.size() == 1) {
        Keys({{"LShift", true}, {name, true}, {name, false}, {"LShift", false}}, 1);
      } else {
        Tap(name, 2);  // a key without a character is read twice
      }
    }
    if (Chance(0.05)) PlanStorm(kBoxStorm, kBiosQueue + 5);
    Tap(Chance(0.8) ? "Enter" : "Esc", 2);
  }
}

void SoakDriver::PlanSelection() {
  for (std::uint32_t n = Range(0, 10); n > 0; --n) {
    const std::string& name = Pick(kSelectionKeys);
    Tap(name, Range(1, 2));
  }
  if (Chance(0.05)) PlanStorm(kArrows, kBiosQueue + 5);
  Tap(Chance(0.7) ? "Enter" : "Esc", 2);
}

void SoakDriver::PlanStarCount() {
  for (std::uint32_t n = Range(0, 6); n > 0; --n) {
    const std::string& name = Pick(kStarCountKeys);
    Tap(name, Range(1, 2));
  }
  if (Chance(0.6)) {
    Tap("Space", 2);
    for (std::uint32_t n = Range(0, 6); n > 0; --n) Tap("Backspace", 1);
    for (std::uint32_t n = Range(0, 6); n > 0; --n) {
      Tap(Chance(0.9) ? Pick(kDigits) : Pick({"Q", "Left", "Space"}), 2);
    }
    Tap(Chance(0.85) ? "Enter" : "Esc", 2);
  }
  if (Chance(0.05)) PlanStorm(kUpDown, kBiosQueue + 5);
  Tap("Enter", 2);
  Check([] { return StarCount != 0 && StarsInUse == StarsFor(StarCount); },
        "the starfield is rebuilt with the count");
}

void SoakDriver::PlanMatch() {
  Until([] { return KBD_Installed(); }, "the match starts", 6);
  const std::uint32_t room = budget_ > frame_ + 2 * kExitReserve ? budget_ - frame_ : 0;
  const std::uint32_t r = Range(0, 9);
  std::uint32_t length = r < 6 ? Range(100, 1500) : r < 9 ? Range(1500, 8000) : Range(8000, 40000);
  // Some matches are left to the round clock: the players stop firing once
  // a hull is hit, so that the clock has a weaker hull to destroy, or never
  // fire; and they play on past the timeout.
  const std::uint32_t style = Range(0, 3);
  ceaseOnHullHit_ = style == 2;
  ceasefire_ = style == 3;
  if (style >= 2 && TimerOption != 0) length = std::max(length, kPastTheRound);
  // The match starts some frames after this plan; keep room for the way out.
  length = std::max<std::uint32_t>(50, std::min(length, room / 2));
  stormIn_ = Chance(0.3) ? Range(1, length - 1) : 0;
  Step play;
  play.kind = Step::Kind::Play;
  play.frames = length;
  steps_.push_back(std::move(play));
  Step release;
  release.kind = Step::Kind::ReleaseAll;
  steps_.push_back(std::move(release));
  // Now and then a key stays held through Esc: the next match must start
  // with it released.
  const std::string kept = Chance(0.2) ? Pick({"Up", "W", "X", "Q"}) : "";
  if (!kept.empty()) Keys({{kept, true}}, 1);
  Keys({{"Esc", true}}, 1);
  Check(
      [this] {
        ceasefire_ = false;
        return true;
      },
      "");
  Until([] { return !KBD_Installed(); }, "the match ends on Esc", 4);
  std::vector<std::pair<std::string, bool>> up = {{"Esc", false}};
  if (!kept.empty()) up.emplace_back(kept, false);
  Keys(std::move(up), 3);
}

void SoakDriver::ToggleKey(const std::string& name) { Send(name, held_.count(name) == 0); }

// Each player changes one of its keys now and then: press one of a role's
// keys, or release the one held.
void SoakDriver::PlayMatchFrame() {
  if (ceaseOnHullHit_ && !ceasefire_ && (Players[0].hull < 8 || Players[1].hull < 8)) {
    ceasefire_ = true;
    for (const auto& roles : kRoles) {
      for (const std::string& fire : roles[kFireRole]) {
        if (held_.count(fire) != 0) Send(fire, false);
      }
    }
  }
  for (const auto& roles : kRoles) {
    if (!Chance(0.12)) continue;
    // The missile destroys at once and the flares go all at once: their
    // keys are pressed seldom, so that most matches are fought with shots.
    const Names& role = roles[Chance(0.03) ? kSpecialRole : Range(0, kFireRole)];
    if (ceasefire_ && &role == &roles[kFireRole]) continue;
    const auto held = std::find_if(role.begin(), role.end(),
                                   [this](const std::string& k) { return held_.count(k) != 0; });
    ToggleKey(held != role.end() ? *held : Pick(role));
  }
  if (Chance(0.004)) ToggleKey(Pick(kMatchNoise));
  if (stormIn_ > 0 && --stormIn_ == 0) {
    ++figures_.matchStorms;
    for (std::uint32_t n = Range(1000, 5000); n > 0; --n) {
      const std::string& name = Pick(kMatchKeys);
      Send(name, Chance(0.5));
    }
  }
}
