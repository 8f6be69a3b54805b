#include <gtest/gtest.h>
#include <string>

#include "duel/player.h"
#include "files/weapons.h"
#include "shell/ui.h"
#include "tests/machine_fixture.h"

namespace {
// Rows the first player (velocity >= 0) can use: 1 2 4 6 7 9; the second
// (velocity <= 0): 0 2 3 5 8 10 11.
constexpr std::array<std::int8_t, 12> kVelocities = {-3, 5, 0, -1, 4, -2, 6, 2, -5, 3, -4, -6};

void SetWeaponTable(const std::array<std::int8_t, 12>& velocities) {
  for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
    WeaponTable[i].name.Assign("ROW " + std::to_string(i));
    WeaponTable[i].image = static_cast<std::uint8_t>(20 + i);
    WeaponTable[i].fireDelay = static_cast<std::uint8_t>(4 * i);
    WeaponTable[i].velocity = velocities[i];
    WeaponDescriptions[i].Assign("SHORT");
  }
}

// A player as the reset leaves it, with "OLD" as the installed weapon.
void PreparePlayer(Player& player, std::uint8_t side, std::string_view name) {
  player = Player{};
  player.side = side;
  player.name.Assign(name);
  player.shieldLevel = 8;
  player.weaponName.Assign("OLD");
  player.fireDelay = 99;
  player.shotImage = 99;
  player.shotVelocity = 99;
}

struct Selected {
  int status = -1;
  std::string weapon;  // the weapon name of the record the screen was shown for
  std::uint8_t shield = 0;
};

Selected RunSelect(std::uint8_t index, const std::string& script,
                   const std::array<std::int8_t, 12>& velocities = kVelocities,
                   std::string_view firstName = "HUNTER") {
  HL_Options options = ScreenOptions(script, 300);
  Selected out;
  const auto select = [&] {
    SetWeaponTable(velocities);
    PreparePlayer(Players[0], 0, firstName);
    PreparePlayer(Players[1], 1, "MINER");
    UI_SelectWeapon(Players[index]);
  };
  out.status = RunProgram(options, OnScreen(select)).status;
  out.weapon = std::string(Players[index].weaponName.View());
  out.shield = Players[index].shieldLevel;
  return out;
}

struct SelectCase {
  std::uint8_t player;
  const char* script;
  const char* weapon;
};

TEST(SelectWeapon, RowSearchAndKeys) {
  const SelectCase cases[] = {
      {0, "1 tap Enter", "ROW 1"},  // row 0 unusable: the search moves on
      {1, "1 tap Enter", "ROW 0"},
      {0, "1 tap Up\n1 tap Enter", "ROW 1"},                // Up onto row 0 is undone
      {0, "1 tap Down\n1 tap Down\n1 tap Enter", "ROW 4"},  // Down skips row 3
      {0, "1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Enter", "ROW 9"},
      // Down from row 9 with no usable row below wraps to the first from the top.
      {0, "1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Enter",
       "ROW 1"},
      {1, "1 tap Up\n1 tap Enter", "ROW 0"},  // Up on row 0
      // Up from row 5 lands on unusable row 4 and comes straight back.
      {1, "1 tap Down\n1 tap Down\n1 tap Down\n1 tap Up\n1 tap Enter", "ROW 5"},
      {1,
       "1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n1 tap Down\n"
       "1 tap Down\n1 tap Enter",
       "ROW 11"},  // Down on row 11
      {0, "1 tap Down\n1 tap Esc", "OLD"},
      {1, "0 tap Space\n0 tap A\n5 tap Esc", "OLD"},
  };
  for (const SelectCase& c : cases) {
    const Selected s = RunSelect(c.player, c.script);
    EXPECT_EQ(s.status, 0) << c.script;
    EXPECT_EQ(s.weapon, c.weapon) << "player " << int{c.player} << ": " << c.script;
  }
}

TEST(SelectWeapon, InstallCopiesTheRow) {
  RunSelect(0, "1 tap Down\n1 tap Down\n1 tap Enter");
  EXPECT_EQ(Players[0].fireDelay, 16);
  EXPECT_EQ(Players[0].shotImage, 24);
  EXPECT_EQ(Players[0].shotVelocity, 4);
  EXPECT_EQ(Players[1].weaponName.View(), "OLD");
}

TEST(SelectWeapon, ShieldLevelStaysWithinZeroToEight) {
  struct Case {
    const char* script;
    std::uint8_t shield;
  };
  const Case cases[] = {
      {"0 tap Right\n0 tap Enter", 8},
      {"0 tap Left\n0 tap Left\n0 tap Enter", 6},
      {"0 tap Left\n0 tap Esc", 7},  // kept on Esc, like the old weapon
      {"0 tap Left\n0 tap Left\n0 tap Left\n0 tap Left\n0 tap Left\n0 tap Left\n"
       "0 tap Left\n0 tap Left\n0 tap Left\n0 tap Left\n0 tap Right\n0 tap Enter",
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(RunSelect(0, c.script).shield, c.shield) << c.script;
}

// The hidden pilot gets the super laser whichever screen it is and however
// it is left; a second player of that name gets nothing special.
TEST(SelectWeapon, HiddenPilotFliesTheSuperLaser) {
  struct Case {
    std::uint8_t screen;
    const char* script;
    const char* firstName;
    const char* firstWeapon;
  };
  const Case cases[] = {
      {0, "0 tap Enter", "CORSAIRMAX", "SUPER LASER"},
      {0, "0 tap Esc", "CORSAIRMAX", "SUPER LASER"},
      {1, "0 tap Enter", "CORSAIRMAX", "SUPER LASER"},
      {0, "0 tap Enter", "CORSAIRMA", "ROW 1"},
      {0, "0 tap Enter", "corsairmax", "ROW 1"},
  };
  for (const Case& c : cases) {
    RunSelect(c.screen, c.script, kVelocities, c.firstName);
    EXPECT_EQ(Players[0].weaponName.View(), c.firstWeapon) << c.firstName << " " << c.script;
    if (std::string_view(c.firstWeapon) == "SUPER LASER") {
      EXPECT_EQ(Players[0].fireDelay, 0);
      EXPECT_EQ(Players[0].shotImage, 0);
      EXPECT_EQ(Players[0].shotVelocity, 1);
    }
  }
  // Named so, the second player keeps what the screen installed.
  HL_Options options = ScreenOptions("0 tap Enter");
  RunProgram(options, OnScreen([] {
               SetWeaponTable(kVelocities);
               PreparePlayer(Players[0], 0, "HUNTER");
               PreparePlayer(Players[1], 1, "CORSAIRMAX");
               UI_SelectWeapon(Players[1]);
             }));
  EXPECT_EQ(Players[1].weaponName.View(), "ROW 0");
  EXPECT_EQ(Players[0].weaponName.View(), "OLD");
}

// With no row for a side the search gives up after one round: the screen
// still ends, and Enter installs nothing.
TEST(SelectWeapon, NoUsableRowEndsAndInstallsNothing) {
  std::array<std::int8_t, 12> allRight{};
  allRight.fill(3);
  const Selected second = RunSelect(1, "0 tap Down\n0 tap Down\n0 tap Enter", allRight);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.weapon, "OLD");
  std::array<std::int8_t, 12> allLeft{};
  allLeft.fill(-3);
  const Selected first = RunSelect(0, "0 tap Enter", allLeft);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.weapon, "OLD");
}

// With the table the game ships, each pilot's screen opens on the weapon the
// reset gives that pilot, so Enter at once flies what Esc keeps: rows 0 to 5
// fly left, and the first pilot's row search passes over all of them.
TEST(SelectWeapon, ShippedTableOpensOnEachPilotsDefaultRow) {
  HL_Options options;
  options.dataDir = STARDUEL_DATA_DIR;
  ASSERT_EQ(RunProgram(options, WEAPONS_Load).status, 0);
  const auto shipped = WeaponTable;  // each run starts with the table empty
  struct Case {
    std::uint8_t player;
    std::size_t row;
  };
  for (const Case c : {Case{0, 6}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "player " << int{c.player});
    Player& p = Players[c.player];
    std::string reset;
    HL_Options options = ScreenOptions("0 tap Enter");
    const auto select = [&] {
      WeaponTable = shipped;
      MATCH_Reset();
      reset = std::string(p.weaponName.View());
      UI_SelectWeapon(p);
    };
    ASSERT_EQ(RunProgram(options, OnScreen(select)).status, 0);
    const WeaponSpec& row = WeaponTable[c.row];
    EXPECT_EQ(p.weaponName.View(), row.name.View());
    EXPECT_EQ(p.shotImage, row.image);
    EXPECT_EQ(p.shotVelocity, row.velocity);
    EXPECT_EQ(reset, row.name.View());
  }
}

// The never-ending screen keeps the stars moving without a key.
TEST(SelectWeapon, NeverWaitsForAKey) {
  const Selected s = RunSelect(0, "");
  EXPECT_EQ(s.status, kExitStopped);
  EXPECT_EQ(HL_FramesPresented(), 300U);
}

std::array<std::uint8_t, 64000> FirstFrame(const std::array<std::int8_t, 12>& velocities,
                                           const std::array<std::uint8_t, 12>& delays,
                                           std::uint8_t shield) {
  std::array<std::uint8_t, 64000> screen{};
  FakeImages blocks;
  HL_Options options = ScreenOptions("0 tap Esc");
  options.onFrame = [&](std::uint32_t) { std::copy_n(PC_VideoMemory(), 64000, screen.begin()); };
  RunProgram(options, OnScreen([&] {
               SetWeaponTable(velocities);
               for (std::size_t i = 0; i < 12; ++i) WeaponTable[i].fireDelay = delays[i];
               PreparePlayer(Players[0], 0, "HUNTER");
               Players[0].shieldLevel = shield;
               blocks.Install(ProjectileImages, 14, 8, 14);
               UI_SelectWeapon(Players[0]);
             }));
  return screen;
}

int InkInRow(const std::array<std::uint8_t, 64000>& screen, int y, int from, int to) {
  int n = 0;
  for (int x = from; x <= to; ++x) n += screen[y * 320 + x] == 110 ? 1 : 0;
  return n;
}

TEST(SelectWeapon, RowsBarsAndLines) {
  const std::array<std::int8_t, 12> velocities = {0, 5, -5, 20, 63, 64, -128, 127, 1, -1, 0, 2};
  const std::array<std::uint8_t, 12> delays = {0, 50, 51, 255, 255, 255, 255, 255, 10, 10, 10, 10};
  const auto screen = FirstFrame(velocities, delays, 8);
  for (int j = 0; j < 12; ++j) {
    const int y = 20 + 8 * j;
    const bool usable = velocities[static_cast<std::size_t>(j)] >= 0;
    SCOPED_TRACE(testing::Message() << "row " << j);
    // The bar behind the description: (0, y) to (120, y + 6).
    EXPECT_EQ(screen[y * 320 + 0], usable ? 110 : 103);
    EXPECT_EQ(screen[(y + 6) * 320 + 120], usable ? 110 : 103);
    EXPECT_EQ(screen[(y + 7) * 320 + 120], 0);
    EXPECT_EQ(screen[y * 320 + 121], 0);
  }
  // Velocity bars two pixels wide from x 130 with one-pixel gaps, cut at
  // x 319; fire-rate lines one pixel wide from x 190.
  auto row = [](int j) { return 20 + 8 * j; };
  EXPECT_EQ(InkInRow(screen, row(0), 130, 189), 0);   // velocity 0: no bar
  EXPECT_EQ(InkInRow(screen, row(0), 190, 319), 51);  // delay 0: 51 lines
  EXPECT_EQ(screen[row(0) * 320 + 290], 110);
  EXPECT_EQ(screen[row(0) * 320 + 291], 0);
  EXPECT_EQ(InkInRow(screen, row(1), 130, 189), 10);
  EXPECT_EQ(screen[row(1) * 320 + 142], 110);
  EXPECT_EQ(screen[row(1) * 320 + 143], 110);
  EXPECT_EQ(screen[row(1) * 320 + 144], 0);
  EXPECT_EQ(InkInRow(screen, row(1), 190, 319), 1);   // delay 50: one line
  EXPECT_EQ(InkInRow(screen, row(2), 130, 319), 10);  // -5 as long as 5; delay 51: none
  EXPECT_EQ(InkInRow(screen, row(3), 130, 319), 40);  // 20 bars end at x 188
  EXPECT_EQ(screen[row(3) * 320 + 188], 110);
  EXPECT_EQ(screen[row(3) * 320 + 189], 0);
  EXPECT_EQ(InkInRow(screen, row(4), 130, 319), 126);  // 63 bars end at x 317
  EXPECT_EQ(screen[row(4) * 320 + 318], 0);
  EXPECT_EQ(InkInRow(screen, row(5), 130, 319), 127);  // the 64th bar is cut to x 319
  EXPECT_EQ(InkInRow(screen, row(6), 130, 319), 127);  // -128 likewise
  EXPECT_EQ(InkInRow(screen, row(7), 130, 319), 127);
  EXPECT_EQ(screen[row(7) * 320 + 319], 110);
  EXPECT_EQ(InkInRow(screen, row(7) + 7, 0, 319), 0);  // nothing spills below a row
  // Shield box and eight blocks from x 11 to 74.
  EXPECT_EQ(screen[170 * 320 + 10], 110);
  EXPECT_EQ(screen[179 * 320 + 75], 110);
  EXPECT_EQ(screen[171 * 320 + 11], kFakeColour);
  EXPECT_EQ(screen[178 * 320 + 74], kFakeColour);
}

TEST(SelectWeapon, ShieldBlocksFollowTheLevel) {
  std::array<std::uint8_t, 12> delays{};
  for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{8}}) {
    const auto screen = FirstFrame(kVelocities, delays, level);
    int blocks = 0;
    for (int x = 11; x <= 74; ++x) blocks += screen[175 * 320 + x] == kFakeColour ? 1 : 0;
    EXPECT_EQ(blocks, 8 * level);
    EXPECT_EQ(screen[175 * 320 + 10], 110);
    EXPECT_EQ(screen[175 * 320 + 75], 110);
  }
}
}  // namespace
