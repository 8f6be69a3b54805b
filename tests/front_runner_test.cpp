// The whole program through the headless runner, driven by key scripts as a
// player would: menus, options, name entry, selection, star count, matches,
// missing files and memory shortage.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/json_lite.h"
#include "tests/program_run.h"
#include "tests/support.h"

namespace {
struct RunSetup {
  std::string script;
  std::vector<std::string> missing;  // data files taken away for the run
  std::uint32_t frames = 20000;
  std::uint32_t memory = 0;   // 0: the runner's default
  std::uint32_t frameUs = 0;  // 0: the runner's default
  std::string stateFrames;    // empty: every frame
};

struct Game : RunnerRun {
  const Json& Player(std::uint32_t frame, std::size_t index) const {
    return State(frame)["players"][index];
  }
  std::vector<std::string> LogoLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
      if (line.find("MEGALOGO") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

Game Play(const RunSetup& setup) {
  const TempDir data(TempDir::Contents::Data);
  for (const std::string& name : setup.missing) data.Remove(name);
  Game game;
  RunnerCommand command = Recorded(data.path, setup.script, setup.frames);
  command.memory = setup.memory;
  command.frameUs = setup.frameUs;
  command.stateFrames = setup.stateFrames;
  static_cast<RunnerRun&>(game) = RunRunner(command);
  return game;
}

const std::vector<std::string> kStartUpLog = {
    "JXV_LOAD (SHIPS.JXV) : ok",   "JXV_LOAD (PROJ.JXV) : ok",
    "JXV_LOAD (SHD.JXV) : ok",     "VGA_INIT : ok",
    "JXV_LOAD (FONT6X6.JXV) : ok", "JXV_LOAD (NUM6X6.JXV) : ok",
};
const std::string kLogoOk = "JXV_LOAD (MEGALOGO.JXV) : ok";

std::vector<std::string> StartUpLogAnd(const std::vector<std::string>& more) {
  std::vector<std::string> lines = kStartUpLog;
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Scripts: the events of frame F are delivered right after frame F is
// presented. The title menu, the star count and the selection screen read a
// key before presenting, so they see it one frame later; the entry boxes read
// after presenting, in the same frame. Every screen here idles between keys,
// so the scripts leave generous gaps.
RunSetup WithScript(std::string script) {
  RunSetup setup;
  setup.script = std::move(script);
  return setup;
}

// The frames of each match: runs of frames with the match's keyboard handler.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Matches(const Game& game) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  bool inside = false;
  for (const auto& [frame, state] : game.states) {
    const bool now = state["kbdInstalled"].number == 1;
    if (now && !inside) runs.emplace_back(frame, frame);
    if (now) runs.back().second = frame;
    inside = now;
  }
  return runs;
}

std::vector<std::size_t> UsableRows(const Json& state, int side) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < 12; ++i) {
    const long long v = state["weapons"][i]["velocity"].number;
    if (side == 1 ? v <= 0 : v >= 0) rows.push_back(i);
  }
  return rows;
}

// ---- menu loop ----------------------------------------------------------------

TEST(Game, ExitAtOnce) {
  const Game game = Play(WithScript("0 tap Up\n0 tap Enter\n"));
  EXPECT_EQ(game.status, 0) << game.console;
  EXPECT_EQ(game.log, StartUpLogAnd({kLogoOk}));
  EXPECT_EQ(game.frames, 2U);
  EXPECT_EQ(game.State(1)["starsInUse"].number, 100);
  EXPECT_EQ(game.console, "");
  // The first starfield is the same in every run.
  const Game again = Play(WithScript("0 tap Up\n0 tap Enter\n"));
  EXPECT_EQ(again.hashes.at(1), game.hashes.at(1));
}

TEST(Game, EveryTitleMenuVisitLoadsTheLogo) {
  // Toggle the retrace wait on and off again, then leave: three visits.
  const Game game =
      Play(WithScript("0 tap Down\n0 tap Down\n0 tap Enter\n"
                      "10 tap Enter\n"
                      "20 tap Up\n20 tap Up\n20 tap Up\n20 tap Enter\n"));
  EXPECT_EQ(game.status, 0);
  EXPECT_EQ(game.log, StartUpLogAnd({kLogoOk, kLogoOk, kLogoOk}));
}

struct ToggleCase {
  const char* script;  // ends on the toggled item, then down to EXIT
  long long retrace;
  long long timer;
  const char* retraceLabel;
  const char* timerLabel;
};

// The option labels always read as their flag; the highlight stays on the
// item chosen, so a second Enter toggles it back.
TEST(Game, OptionTogglesAndTheirLabels) {
  const std::string fromItem2 = "30 tap Down\n30 tap Down\n30 tap Down\n30 tap Enter\n";
  const std::string fromItem3 = "30 tap Down\n30 tap Down\n30 tap Enter\n";
  const ToggleCase cases[] = {
      {"0 tap Down\n0 tap Down\n0 tap Enter\n", 1, 1, "VERTICAL RETRACE ON", "TIMER ON"},
      {"0 tap Down\n0 tap Down\n0 tap Enter\n10 tap Enter\n", 0, 1, "VERTICAL RETRACE OFF",
       "TIMER ON"},
      {"0 tap Up\n0 tap Up\n0 tap Up\n0 tap Enter\n", 0, 0, "VERTICAL RETRACE OFF", "TIMER OFF"},
      {"0 tap Up\n0 tap Up\n0 tap Up\n0 tap Enter\n10 tap Enter\n", 0, 1, "VERTICAL RETRACE OFF",
       "TIMER ON"},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.script);
    const bool onItem2 = std::string_view(c.script).find("Down") != std::string_view::npos;
    const Game game = Play(WithScript(c.script + (onItem2 ? fromItem2 : fromItem3)));
    ASSERT_EQ(game.status, 0);
    const Json& state = game.State(25);
    EXPECT_EQ(state["menuChoice"].number, onItem2 ? 2 : 3);
    EXPECT_EQ(state["retrace"].number, c.retrace);
    EXPECT_EQ(state["timer"].number, c.timer);
    EXPECT_EQ(state["menuItems"][2].text, c.retraceLabel);
    EXPECT_EQ(state["menuItems"][3].text, c.timerLabel);
    EXPECT_EQ(state["menuItems"][0].text, "KILL YOUR FRIEND NOW");
    EXPECT_EQ(state["menuItems"][4].text, "NUMBER OF STARS");
  }
}

// With the retrace wait on, the title menu runs at the display's 70 frames
// a second; without it, at the runner's pace of one frame a millisecond.
TEST(Game, RetraceOptionPacesTheFrames) {
  const char* exitLater = "300 tap Up\n300 tap Up\n300 tap Up\n300 tap Enter\n";
  const Game paced =
      Play(WithScript(std::string("0 tap Down\n0 tap Down\n0 tap Enter\n") + exitLater));
  const Game free = Play(WithScript(std::string("0 tap Down\n0 tap Down\n") + exitLater));
  ASSERT_EQ(paced.status, 0);
  ASSERT_EQ(free.status, 0);
  EXPECT_EQ(paced.State(100)["retrace"].number, 1);
  const auto ticks = [](const Game& g) {
    return g.State(300)["ticks"].number - g.State(10)["ticks"].number;
  };
  // 290 frames: 4.14 s (75 ticks) at the display's rate, 0.29 s (5 ticks) free.
  EXPECT_GE(ticks(paced), 74);
  EXPECT_LE(ticks(paced), 76);
  EXPECT_LE(ticks(free), 6);
}

struct TimerCase {
  const char* toggle;  // and back to item 0
  long long clockAtEnd;
};

// A match of about 110 seconds: the clock runs out with the timer on and
// stays at 90 with it off.
TEST(Game, TimerOptionStopsTheRoundClock) {
  const TimerCase cases[] = {
      {"", 0},
      {"0 tap Up\n0 tap Up\n0 tap Up\n0 tap Enter\n10 tap Up\n10 tap Up\n10 tap Up\n", 90},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.toggle);
    RunSetup setup = WithScript(std::string(c.toggle) +
                                "20 tap Enter\n30 tap Enter\n35 tap Enter\n"
                                "2300 down Esc\n2301 up Esc\n"
                                "2310 tap Up\n2310 tap Enter\n");
    setup.frameUs = 50000;
    setup.stateFrames = "1-60,2290-2300";
    const Game game = Play(setup);
    ASSERT_EQ(game.status, 0);
    EXPECT_EQ(game.State(50)["kbdInstalled"].number, 1);
    EXPECT_EQ(game.State(50)["roundClock"].number, 90);
    EXPECT_EQ(game.State(2300)["kbdInstalled"].number, 1);
    EXPECT_EQ(game.State(2300)["roundClock"].number, c.clockAtEnd);
  }
}

// ---- matches and name entry ---------------------------------------------------

// Default names and loadouts; then typed names; then the next visit offers
// "HUNTER" and "MINER" again, since every pass of the menu resets the players.
TEST(Game, QuickMatchesStartFromTheResetPlayers) {
  const Game game = Play(
      WithScript("5 tap Enter\n10 tap Enter\n15 tap Enter\n"  // title, box 1 (7-10), box 2 (11-15)
                 "40 down Esc\n41 up Esc\n"                   // match 16-40
                 "45 tap Enter\n"                             // title again (41-46)
                 "50 type \\b\\b\\b\\b\\b\\bace\\n\n"         // box 1 from 47
                 "65 type \\b\\b\\b\\b\\bbob\\n\n"            // box 2 from 60
                 "100 down Esc\n101 up Esc\n"
                 "105 tap Enter\n110 tap Enter\n115 tap Enter\n"  // box 1 from 107
                 "130 down Esc\n131 up Esc\n"
                 "135 tap Up\n135 tap Enter\n"));
  ASSERT_EQ(game.status, 0) << game.console;
  const auto matches = Matches(game);
  ASSERT_EQ(matches.size(), 3U);
  const std::uint32_t first = matches[0].first;
  EXPECT_EQ(first, 16U);
  const Json& weapons = game.State(first)["weapons"];
  const char* names[3][2] = {{"HUNTER", "MINER"}, {"ACE", "BOB"}, {"HUNTER", "MINER"}};
  for (std::size_t m = 0; m < 3; ++m) {
    const std::uint32_t frame = matches[m].first;
    SCOPED_TRACE(testing::Message() << "match " << m + 1);
    EXPECT_EQ(game.Player(frame, 0)["name"].text, names[m][0]);
    EXPECT_EQ(game.Player(frame, 1)["name"].text, names[m][1]);
    EXPECT_EQ(game.Player(frame, 0)["weaponName"].text, weapons[6]["name"].text);
    EXPECT_EQ(game.Player(frame, 1)["weaponName"].text, weapons[0]["name"].text);
    EXPECT_EQ(game.Player(frame, 0)["shieldLevel"].number, 8);
    EXPECT_EQ(game.Player(frame, 1)["shieldLevel"].number, 8);
    EXPECT_EQ(game.State(frame)["menuChoice"].number, 0);
  }
  // The first name box of every visit looks the same.
  EXPECT_EQ(game.hashes.at(7), game.hashes.at(47));
  EXPECT_EQ(game.hashes.at(7), game.hashes.at(107));
  EXPECT_EQ(game.log, StartUpLogAnd({kLogoOk, kLogoOk, kLogoOk, kLogoOk}));
}

struct NamesCase {
  const char* first;   // script lines for the first box, from frame 10
  const char* second;  // for the second box, from frame 40
  const char* firstName;
  const char* secondName;
};

TEST(Game, NameEntry) {
  const NamesCase cases[] = {
      {"10 tap Enter\n", "40 tap Enter\n", "HUNTER", "MINER"},
      // Capitals from lower case, digits and punctuation ignored; Esc keeps the
      // offered name.
      {"10 type \\b\\b\\b\\b\\b\\bj4c-k\\n\n", "40 type xy\\e\n", "JCK", "MINER"},
      // An emptied box keeps the name; spaces alone are a name.
      {"10 type \\b\\b\\b\\b\\b\\b\\n\n", "40 type \\b\\b\\b\\b\\b  \\n\n", "HUNTER", "  "},
      // An eleventh letter is ignored and Backspace frees its place; arrow
      // keys type nothing.
      {"10 type \\b\\b\\b\\b\\b\\b\n20 type abcdefghijk\\bz\\n\n",
       "40 tap Up\n40 tap Left\n40 type x\\n\n", "ABCDEFGHIZ", "MINERX"},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.first);
    const Game game = Play(WithScript(std::string("5 tap Enter\n") + c.first + c.second +
                                      "90 down Esc\n91 up Esc\n95 tap Up\n95 tap Enter\n"));
    ASSERT_EQ(game.status, 0);
    const auto matches = Matches(game);
    ASSERT_EQ(matches.size(), 1U);
    EXPECT_EQ(game.Player(matches[0].first, 0)["name"].text, c.firstName);
    EXPECT_EQ(game.Player(matches[0].first, 1)["name"].text, c.secondName);
  }
}

// Title item 1, the names kept, then the two selection screens.
std::string CustomMatch(const std::string& firstBox, const std::string& firstScreen,
                        const std::string& secondScreen) {
  return "5 tap Down\n5 tap Enter\n" + firstBox +  // box 1 from frame 8
         "50 tap Enter\n" +                        // box 2
         firstScreen +                             // from frame 51, keys at 55
         secondScreen +                            // keys at 75
         "120 down Esc\n121 up Esc\n125 tap Up\n125 tap Up\n125 tap Enter\n";
}

TEST(Game, CustomMatchWithChosenWeaponsAndShields) {
  const Game game = Play(WithScript(CustomMatch(
      "10 tap Enter\n", "55 tap Down\n55 tap Down\n55 tap Left\n55 tap Left\n55 tap Enter\n",
      "75 tap Left\n75 tap Left\n75 tap Left\n75 tap Down\n75 tap Esc\n")));
  ASSERT_EQ(game.status, 0) << game.console;
  const auto matches = Matches(game);
  ASSERT_EQ(matches.size(), 1U);
  const std::uint32_t frame = matches[0].first;
  const Json& weapons = game.State(frame)["weapons"];
  // The first player's screen starts on its first usable row; each Down
  // moves to the next usable one.
  const auto usable = UsableRows(game.State(frame), 0);
  ASSERT_GE(usable.size(), 3U);
  const Json& first = game.Player(frame, 0);
  EXPECT_EQ(first["weaponName"].text, weapons[usable[2]]["name"].text);
  EXPECT_EQ(first["shotVelocity"].number, weapons[usable[2]]["velocity"].number);
  EXPECT_EQ(first["fireDelay"].number, weapons[usable[2]]["fireDelay"].number);
  EXPECT_EQ(first["shieldLevel"].number, 6);
  // Esc keeps the second player's default weapon, and the new shield level.
  const Json& second = game.Player(frame, 1);
  EXPECT_EQ(second["weaponName"].text, weapons[0]["name"].text);
  EXPECT_EQ(second["shieldLevel"].number, 5);
  EXPECT_EQ(game.State(frame)["menuChoice"].number, 1);
}

struct HiddenCase {
  const char* firstBox;
  const char* secondBox;
  const char* firstScreen;
  bool superLaser;
};

TEST(Game, HiddenPilotFliesTheSuperLaser) {
  const char* hidden = "10 type \\b\\b\\b\\b\\b\\b\n20 type corsairmax\\n\n";
  const HiddenCase cases[] = {
      {hidden, "", "55 tap Down\n55 tap Enter\n", true},
      {hidden, "", "55 tap Esc\n", true},
      {"10 tap Enter\n", "20 type \\b\\b\\b\\b\\b\n25 type corsairmax\\n\n", "55 tap Enter\n",
       false},
  };
  for (const HiddenCase& c : cases) {
    SCOPED_TRACE(c.firstScreen);
    // The second box's keys replace the plain Enter of CustomMatch when given.
    std::string script = CustomMatch(c.firstBox, c.firstScreen, "75 tap Enter\n");
    if (*c.secondBox != 0) {
      script.replace(script.find("50 tap Enter\n"), 13, c.secondBox);
    }
    const Game game = Play(WithScript(script));
    ASSERT_EQ(game.status, 0);
    const auto matches = Matches(game);
    ASSERT_EQ(matches.size(), 1U);
    const std::uint32_t frame = matches[0].first;
    const Json& first = game.Player(frame, 0);
    if (c.superLaser) {
      EXPECT_EQ(first["name"].text, "CORSAIRMAX");
      EXPECT_EQ(first["weaponName"].text, "SUPER LASER");
      EXPECT_EQ(first["fireDelay"].number, 0);
      EXPECT_EQ(first["shotImage"].number, 0);
      EXPECT_EQ(first["shotVelocity"].number, 1);
    } else {
      EXPECT_EQ(game.Player(frame, 1)["name"].text, "CORSAIRMAX");
      const auto usable = UsableRows(game.State(frame), 0);
      EXPECT_EQ(first["weaponName"].text, game.State(frame)["weapons"][usable[0]]["name"].text);
    }
  }
}

// A quick match played without the shot pictures and the logo: both ships
// fly and fire.
TEST(Game, MissingPicturesStillGiveAPlayableMatch) {
  RunSetup setup = WithScript(
      "5 tap Enter\n10 tap Enter\n15 tap Enter\n"
      "20 down Up\n20 down LCtrl\n20 down W\n20 down LAlt\n"
      "100 up Up\n100 up LCtrl\n100 up W\n100 up LAlt\n"
      "110 down Esc\n111 up Esc\n115 tap Up\n115 tap Enter\n");
  setup.missing = {"PROJ.JXV", "MEGALOGO.JXV"};
  const Game game = Play(setup);
  ASSERT_EQ(game.status, 0) << game.console;
  const std::vector<std::string> log = {
      "JXV_LOAD (SHIPS.JXV) : ok",        "JXV_LOAD (PROJ.JXV) : error;",
      "JXV_LOAD (SHD.JXV) : ok",          "VGA_INIT : ok",
      "JXV_LOAD (FONT6X6.JXV) : ok",      "JXV_LOAD (NUM6X6.JXV) : ok",
      "JXV_LOAD (MEGALOGO.JXV) : error;", "JXV_LOAD (MEGALOGO.JXV) : error;",
  };
  EXPECT_EQ(game.log, log);
  const auto matches = Matches(game);
  ASSERT_EQ(matches.size(), 1U);
  const Json& start = game.State(matches[0].first);
  const Json& later = game.State(95);
  for (std::size_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(testing::Message() << "player " << p + 1);
    EXPECT_LT(later["players"][p]["y"].number, start["players"][p]["y"].number);
    EXPECT_GT(later["players"][p]["shotsInFlight"].number, 0);
  }
}

// ---- star count ------------------------------------------------------------------

// Title item 4 (Up twice from item 0): the star count screen from frame 9.
// The case's keys arrive at frame 10; afterwards Down and Enter leave.
std::string StarCountScript(const std::string& keys) {
  return "5 tap Up\n5 tap Up\n5 tap Enter\n" + keys + "60 tap Down\n60 tap Enter\n";
}

struct StarCase {
  const char* keys;
  long long shown;  // a count the screen shows on the way, or -1
  long long starCount;
  long long starsInUse;
};

TEST(Game, StarCount) {
  const StarCase cases[] = {
      {"10 tap Up\n10 tap Enter\n", 101, 101, 101},
      {"10 tap Down\n10 tap Enter\n", 99, 99, 99},
      {"10 tap Space\n10 type \\b\\b\\b10000\\n\n10 tap Up\n10 tap Enter\n", 10000, 1, 1},
      {"10 tap Space\n10 type \\b\\b\\b1\\n\n10 tap Down\n10 tap Enter\n", 1, 10000, 10000},
      // 0 is shown as typed and becomes 1 on leaving; from 0 Up gives 1 and
      // Down 10000.
      {"10 tap Space\n10 type \\b\\b\\b0\\n\n10 tap Enter\n", 0, 1, 1},
      {"10 tap Space\n10 type \\b\\b\\b\\n\n10 tap Up\n10 tap Enter\n", 0, 1, 1},
      {"10 tap Space\n10 type \\b\\b\\b\\n\n10 tap Down\n10 tap Enter\n", 0, 10000, 10000},
      // Above 10000 the count stays as typed; only the starfield is limited.
      {"10 tap Space\n10 type \\b\\b\\b20000\\n\n10 tap Enter\n", 20000, 20000, 10000},
      {"10 tap Space\n10 type \\b\\b\\b20000\\n\n10 tap Up\n10 tap Enter\n", 20000, 1, 1},
      {"10 tap Space\n10 type \\b\\b\\b20000\\n\n10 tap Down\n10 tap Enter\n", 20000, 19999, 10000},
      // 65536 does not fit: its last digit is refused.
      {"10 tap Space\n10 type \\b\\b\\b65536\\n\n10 tap Enter\n", 6553, 6553, 6553},
      // Esc in the box keeps the count; Esc on the screen does not leave it.
      {"10 tap Space\n10 type \\b\\b\\b55\\e\n10 tap Enter\n", -1, 100, 100},
      {"10 tap Esc\n30 tap Down\n30 tap Enter\n", 99, 99, 99},
  };
  for (const StarCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const Game game = Play(WithScript(StarCountScript(c.keys)));
    ASSERT_EQ(game.status, 0) << game.console;
    const Json& last = game.State(game.frames);
    EXPECT_EQ(last["starCount"].number, c.starCount);
    EXPECT_EQ(last["starsInUse"].number, c.starsInUse);
    if (c.shown >= 0) {
      bool seen = false;
      for (std::uint32_t f = 9; f < 60; ++f)
        seen = seen || game.State(f)["starCount"].number == c.shown;
      EXPECT_TRUE(seen) << "count " << c.shown << " never set";
    }
    EXPECT_EQ(game.LogoLines().size(), 2U);
  }
}

// Leaving with Enter always builds the stars anew: 400 draws for 100 stars.
TEST(Game, LeavingTheStarCountReshufflesTheStars) {
  const Game game = Play(WithScript(StarCountScript("10 tap Enter\n")));
  ASSERT_EQ(game.status, 0);
  // Frames 9 to 11 are the star count screen, which draws no random number.
  const auto seed = [&](std::uint32_t f) {
    return static_cast<std::uint32_t>(game.State(f)["seed"].number);
  };
  EXPECT_EQ(seed(9), seed(11));
  std::uint32_t expected = seed(11);
  for (int i = 0; i < 400; ++i) expected = expected * 134775813U + 1U;
  EXPECT_EQ(seed(12), expected);
  EXPECT_EQ(game.State(12)["starsInUse"].number, 100);
}

// ---- fatal stops -----------------------------------------------------------------

TEST(Game, MissingWeaponTableStops) {
  RunSetup setup = WithScript("");
  setup.missing = {"WEAPONS.INI"};
  const Game game = Play(setup);
  EXPECT_EQ(game.status, 1);
  EXPECT_EQ(game.console, "Can not open WEAPONS.INI\n");
  const std::vector<std::string> log = {kStartUpLog[0], kStartUpLog[1], kStartUpLog[2],
                                        kStartUpLog[3], "Can not open WEAPONS.INI"};
  EXPECT_EQ(game.log, log);
}

// Bytes the frames of an image-set file take once loaded.
std::uint32_t PictureBytes(const std::string& name) {
  std::ifstream in(std::string(STARDUEL_DATA_DIR) + "/" + name, std::ios::binary);
  std::array<unsigned char, 10> header{};
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  const std::uint32_t frames = std::min<std::uint32_t>(header[5], 100);
  return frames * static_cast<std::uint32_t>(header[6] | header[7] << 8) *
         static_cast<std::uint32_t>(header[8] | header[9] << 8);
}

// Start-up: after the pictures and the frame buffer, 100 stars need 600 bytes.
TEST(Game, TooLittleMemoryForTheStarsAtStartUp) {
  const std::uint32_t beforeStars =
      PictureBytes("SHIPS.JXV") + PictureBytes("PROJ.JXV") + PictureBytes("SHD.JXV") + 64000;
  RunSetup setup = WithScript("0 tap Up\n0 tap Enter\n");
  setup.memory = beforeStars + 599;
  const Game shortGame = Play(setup);
  EXPECT_EQ(shortGame.status, 1);
  EXPECT_EQ(shortGame.console, "Not enough memory for stars\n");
  const std::vector<std::string> log = {kStartUpLog[0], kStartUpLog[1], kStartUpLog[2],
                                        kStartUpLog[3], "Not enough memory for stars"};
  EXPECT_EQ(shortGame.log, log);
  // Exactly enough for the stars: start-up gets past them (and runs short
  // later, at the fonts).
  setup.memory = beforeStars + 600;
  const Game enough = Play(setup);
  ASSERT_GE(enough.log.size(), 5U);
  EXPECT_EQ(enough.log[4], "JXV_LOAD (FONT6X6.JXV) : ok");
}

// Leaving the star count screen: the old stars are released first, then the
// new ones must fit.
TEST(Game, TooLittleMemoryForTheStarsOnLeavingTheStarCount) {
  const std::string keys = "10 tap Space\n10 type \\b\\b\\b10000\\n\n10 tap Enter\n";
  const Game probe = Play(WithScript(StarCountScript("10 tap Enter\n")));
  ASSERT_EQ(probe.status, 0);
  // Free on the star count screen with 100 stars held.
  const auto freeThere = static_cast<std::uint32_t>(probe.State(10)["memoryFree"].number);
  const std::uint32_t squeezed = HL_DefaultMemory() - (freeThere + 600) + 59999;
  RunSetup setup = WithScript(StarCountScript(keys));
  setup.memory = squeezed;
  const Game shortGame = Play(setup);
  EXPECT_EQ(shortGame.status, 1);
  EXPECT_EQ(shortGame.console, "Not enough memory for stars\n");
  EXPECT_EQ(shortGame.log, StartUpLogAnd({kLogoOk, "Not enough memory for stars"}));
  // With one byte more the stars fit; the next title menu needs room for its logo.
  setup.memory = squeezed + 1 + PictureBytes("MEGALOGO.JXV");
  const Game enough = Play(setup);
  EXPECT_EQ(enough.status, 0);
  EXPECT_EQ(enough.State(enough.frames)["starsInUse"].number, 10000);
}
}  // namespace
