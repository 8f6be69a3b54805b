// The computer pilot as the hosts use it: its options, what it does outside
// the duel, and that it acts through keys alone, the same keys for the same
// seed.
#include "pilot/pilot.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/options.h"
#include "duel/player.h"
#include "files/weapons.h"
#include "platform/emu/key_sources.h"
#include "platform/emu/machine.h"
#include "platform/pc.h"
#include "shell/settings.h"
#include "tests/support.h"

namespace {
constexpr std::uint32_t kFrameUs = 14268;  // the 70 Hz display's frame
constexpr std::uint32_t kTicksPerSecond = 18;

TEST(PilotOptions, ParsesTheHostsValuesAndRefusesOthers) {
  struct Case {
    const char* computer;
    const char* level;
    const char* seed;
    bool ok;
    const char* described;
  };
  const Case cases[] = {
      {"2", "3", "77", true, "computer 2, level 3, seed 77"},
      {"1", "1", "0", true, "computer 1, level 1, seed 0"},
      {"both", "1,3", "5", true, "computer both, level 1,3, seed 5"},
      {"both", "2", "18446744073709551615", true,
       "computer both, level 2, seed 18446744073709551615"},
      {"3", "2", "1", false, nullptr},
      {"2", "4", "1", false, nullptr},
      {"2", "0", "1", false, nullptr},
      {"2", "1,", "1", false, nullptr},
      {"2", "1,2,3", "1", false, nullptr},
      {"2", "2", "-1", false, nullptr},
      {"2", "2", "18446744073709551616", false, nullptr},
      {"", "2", "1", false, nullptr},
  };
  for (const Case& c : cases) {
    PILOT_Options options;
    const bool ok = PILOT_ParseComputer(c.computer, &options) &&
                    PILOT_ParseLevel(c.level, &options) && PILOT_ParseSeed(c.seed, &options);
    EXPECT_EQ(ok, c.ok) << c.computer << " " << c.level << " " << c.seed;
    if (ok) {
      EXPECT_EQ(PILOT_Describe(options), c.described);
    }
  }
  PILOT_Options untouched;
  EXPECT_FALSE(PILOT_ParseLevel("9", &untouched));
  EXPECT_EQ(untouched.level[0], 2);
  EXPECT_EQ(PILOT_Describe(untouched), "no computer");
}

// A run of the whole program with pilots and a human's script; what the
// frame observer sees decides when it ends.
struct PilotRun {
  HL_Options options;
  std::function<bool(std::uint32_t frame)> observe;  // true: end the run here
};

void Play(PilotRun& run) {
  const TempDir data(TempDir::Contents::Data);
  run.options.dataDir = data.path;
  run.options.frameMicroseconds = kFrameUs;
  run.options.onFrame = [&run](std::uint32_t frame) {
    if (run.observe && run.observe(frame)) EMU_Stop(0);
  };
  RunProgram(run.options);
}

struct Loadout {
  std::string name;
  std::string weapon;
  std::uint8_t shield = 0;
};

// The two players' names and weapons as the match starts.
std::optional<std::array<Loadout, 2>> MatchLoadouts(const std::string& script,
                                                    const PILOT_Options& pilots) {
  PilotRun run;
  run.options.events = ScriptEvents(script);
  run.options.pilots = pilots;
  run.options.frames = 4000;
  std::optional<std::array<Loadout, 2>> seen;
  run.observe = [&seen](std::uint32_t) {
    if (ScreenShown != Screen::Match) return false;
    seen.emplace();
    for (std::size_t i = 0; i < 2; ++i) {
      (*seen)[i] = {std::string(Players[i].name.View()), std::string(Players[i].weaponName.View()),
                    Players[i].shieldLevel};
    }
    return true;
  };
  Play(run);
  return seen;
}

TEST(PilotFrontEnd, TypesItsNameInItsOwnBoxAndLeavesTheOtherToThePlayer) {
  struct Case {
    const char* computer;
    const char* script;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      // The player clears "HUNTER" and types ACE; the computer types in box 2.
      {"2", "5 tap Enter\n20 type \\b\\b\\b\\b\\b\\bACE\\n\n", "ACE", "COMPUTER"},
      // The player waits: the computer's Enter ends box 1 only, then the
      // player's Enter keeps "MINER".
      {"1", "5 tap Enter\n600 tap Enter\n", "COMPUTER", "MINER"},
  };
  for (const Case& c : cases) {
    PILOT_Options pilots;
    PILOT_ParseComputer(c.computer, &pilots);
    const auto names = MatchLoadouts(c.script, pilots);
    ASSERT_TRUE(names.has_value()) << "computer " << c.computer;
    EXPECT_EQ((*names)[0].name, c.first) << "computer " << c.computer;
    EXPECT_EQ((*names)[1].name, c.second) << "computer " << c.computer;
  }
}

TEST(PilotFrontEnd, TakesAWeaponItsSideIsOfferedInACustomMatch) {
  PILOT_Options both;
  PILOT_ParseComputer("both", &both);
  PILOT_ParseLevel("1,3", &both);
  const auto custom = MatchLoadouts("5 tap Down\n10 tap Enter\n", both);
  ASSERT_TRUE(custom.has_value());
  EXPECT_EQ((*custom)[0].weapon, WeaponTable[6].name.View());  // level 1: the standard weapon
  bool offered = false;
  for (const WeaponSpec& weapon : WeaponTable) {
    if (weapon.name.View() == (*custom)[1].weapon) offered = weapon.velocity < 0;
  }
  EXPECT_TRUE(offered) << (*custom)[1].weapon;
  EXPECT_EQ((*custom)[0].shield, 8);
  EXPECT_EQ((*custom)[1].shield, 8);
}

TEST(PilotFrontEnd, TwoComputersLeaveAFinishedMatchAfterAFewSeconds) {
  PilotRun run;
  run.options.events = ScriptEvents("5 tap Enter\n");
  PILOT_ParseComputer("both", &run.options.pilots);
  PILOT_ParseLevel("3,1", &run.options.pilots);
  run.options.frames = 9000;
  std::optional<std::uint32_t> finishedAt;  // ticks when the end was first shown
  std::optional<std::uint32_t> leftAt;
  std::uint32_t titleFrames = 0;
  run.observe = [&](std::uint32_t) {
    const bool finished = Players[0].destroyed != 0 || Players[1].destroyed != 0 ||
                          (TimerOption != 0 && RoundClock == 0);
    if (ScreenShown == Screen::Match && finished && !finishedAt) finishedAt = EMU_Ticks();
    if (ScreenShown == Screen::Title && finishedAt) {
      if (!leftAt) leftAt = EMU_Ticks();
      return ++titleFrames == 300;  // and it stays on the title menu
    }
    return false;
  };
  Play(run);
  ASSERT_TRUE(finishedAt.has_value());
  ASSERT_TRUE(leftAt.has_value());
  EXPECT_GE(*leftAt - *finishedAt, 2 * kTicksPerSecond);
  EXPECT_LE(*leftAt - *finishedAt, 5 * kTicksPerSecond);
  EXPECT_EQ(ScreenShown, Screen::Title);
  EXPECT_EQ(MenuChoice, 0);
}

// Every frame's picture hash, and the keys the computer sources held after
// each frame, of a run with pilots.
struct Recording {
  std::vector<std::uint64_t> hashes;
  std::vector<EMU_ScriptEvent> pilotKeys;
};

constexpr std::array<EMU_KeySource, 2> kComputers = {EMU_KeySource::FirstComputer,
                                                     EMU_KeySource::SecondComputer};

Recording Record(const std::string& script, const PILOT_Options& pilots, std::uint32_t frames) {
  PilotRun run;
  run.options.events = ScriptEvents(script);
  run.options.pilots = pilots;
  run.options.frames = frames;
  Recording recording;
  std::map<std::pair<std::size_t, std::size_t>, bool> held;  // (source, slot)
  run.observe = [&](std::uint32_t frame) {
    recording.hashes.push_back(HL_HashFrame(PC_VideoMemory()));
    // What the pilots pressed after the frame before, as that frame's events.
    for (std::size_t s = 0; s < kComputers.size(); ++s) {
      for (std::size_t slot = 0; slot < 256; ++slot) {
        const EMU_Key key{static_cast<std::uint8_t>(slot & 0x7FU), slot >= 0x80, 0};
        const bool down = EMU_SourceHolds(kComputers[s], key);
        bool& was = held[{s, slot}];
        if (down == was) continue;
        was = down;
        const auto kind = down ? EMU_ScriptEvent::Kind::Down : EMU_ScriptEvent::Kind::Up;
        recording.pilotKeys.push_back({frame - 1, kind, key});
      }
    }
    return false;
  };
  Play(run);
  return recording;
}

// A human's script: a quick match, then a few held keys of the first player.
constexpr const char* kHumanScript =
    "5 tap Enter\n"
    "10 type \\n\n"
    "400 down Up\n430 up Up\n450 down RCtrl\n700 down Down\n760 up Down\n900 up RCtrl\n";

TEST(PilotDeterminism, TheSameSeedAndKeysGiveTheSameMatchAndAnotherSeedAnother) {
  PILOT_Options pilots;
  PILOT_ParseComputer("2", &pilots);
  PILOT_ParseLevel("1", &pilots);  // the widest aim error: a seed shows soonest
  PILOT_ParseSeed("7", &pilots);
  const Recording first = Record(kHumanScript, pilots, 2500);
  const Recording again = Record(kHumanScript, pilots, 2500);
  ASSERT_EQ(first.hashes.size(), 2500U);
  EXPECT_EQ(first.hashes, again.hashes);
  PILOT_ParseSeed("8", &pilots);
  EXPECT_NE(Record(kHumanScript, pilots, 2500).hashes, first.hashes);
}

TEST(PilotDeterminism, APilotsRunIsItsKeysAloneAsAScriptReplaysIt) {
  PILOT_Options pilots;
  PILOT_ParseComputer("both", &pilots);
  PILOT_ParseLevel("2,3", &pilots);
  PILOT_ParseSeed("3", &pilots);
  const Recording flown = Record("5 tap Enter\n", pilots, 3000);
  ASSERT_FALSE(flown.pilotKeys.empty());
  // The same keys from a script, with no pilot: every frame the same. So the
  // pilots act through their keys only and never draw on the game's numbers.
  std::vector<EMU_ScriptEvent> script = ScriptEvents("5 tap Enter\n");
  script.insert(script.end(), flown.pilotKeys.begin(), flown.pilotKeys.end());
  std::stable_sort(script.begin(), script.end(),
                   [](const auto& a, const auto& b) { return a.frame < b.frame; });
  PilotRun replay;
  replay.options.events = script;
  replay.options.frames = 3000;
  std::vector<std::uint64_t> hashes;
  replay.observe = [&hashes](std::uint32_t) {
    hashes.push_back(HL_HashFrame(PC_VideoMemory()));
    return false;
  };
  Play(replay);
  EXPECT_EQ(hashes, flown.hashes);
}
}  // namespace
