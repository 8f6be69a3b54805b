/*
 * Feeds whole WEAPONS.INI texts to WEAPONS_Load and checks what it makes of them. LoadWeapons
 * writes the text to a directory, runs the loader as a program and returns its exit status and
 * console text. The parsed values are read from the globals WeaponTable and WeaponDescriptions, so
 * they must be checked before the next load. GoodFile builds a valid text, and FirstWeapon changes
 * only its first weapon, so a case can vary one row while the others stay valid.
 */
#include "files/weapons.h"

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {
struct Outcome {
  int status = -1;
  std::string screen;
};

// A null pointer writes no file at all, while an empty string writes an empty file; the loader
// treats the two differently, stopping on the first and accepting the second.
Outcome LoadWeapons(const std::string* file) {
  TempDir dir;
  if (file != nullptr) dir.Write("WEAPONS.INI", *file);
  HL_Options options;
  options.dataDir = dir.path;
  const ProgramRun run = RunProgram(options, WEAPONS_Load);
  Outcome out;
  out.status = run.status;
  out.screen = run.console;
  return out;
}

// A complete file in the layout: weapon i is "W<i>", image i, delay 2i,
// velocity i - 6, and description "DESCRIPTION <i>".
std::string GoodFile(const char* eol = "\r\n") {
  std::string f;
  for (int i = 0; i < 12; ++i) {
    // Weapon 0 becomes the lines W0, 0, 0 and -6. Velocities run from -6 to 5, so both signs are
    // covered.
    f += "W" + std::to_string(i) + eol + std::to_string(i) + eol + std::to_string(2 * i) + eol +
         std::to_string(i - 6) + eol;
  }
  // The descriptions follow as a block after all twelve weapons, not beside their own weapon.
  for (int i = 0; i < 12; ++i) f += "DESCRIPTION " + std::to_string(i) + eol;
  return f;
}

TEST(Weapons, ReadsTheTwelveRowsAndDescriptions) {
  const std::string file = GoodFile();
  ASSERT_EQ(LoadWeapons(&file).status, 0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(WeaponTable[i].name.View(), "W" + std::to_string(i));
    EXPECT_EQ(WeaponTable[i].image, i);
    EXPECT_EQ(WeaponTable[i].fireDelay, 2 * i);
    EXPECT_EQ(WeaponTable[i].velocity, i - 6);
    EXPECT_EQ(WeaponDescriptions[i].View(), "DESCRIPTION " + std::to_string(i));
  }
}

// The first weapon's lines replaced by the given text; the rest as GoodFile.
std::string FirstWeapon(const std::string& lines) {
  const std::string good = GoodFile();
  std::size_t at = 0;
  // Each pass steps over one line end, so after four passes `at` is the start of "W1": it goes 4,
  // 7, 10, 14. This relies on the CR LF ends that GoodFile writes by default.
  for (int line = 0; line < 4; ++line) at = good.find("\r\n", at) + 2;
  return lines + good.substr(at);
}

struct ValueCase {
  std::string lines;
  const char* name;
  int image, delay, velocity;
};

TEST(Weapons, NumberLines) {
  // Numbers keep only their low byte, unsigned for image and delay and signed for velocity: 300
  // gives 300 - 256 = 44, -3 gives 253, and 255 as a velocity gives -1. A $ starts a hexadecimal
  // number, text after a blank is ignored, and names are cut to 15 characters.
  const ValueCase cases[] = {
      {"GUN\r\n12 rounds\r\n$0A\r\n$FF\r\n", "GUN", 12, 10, -1},
      {"GUN\r\n  +7\t\r\n-3\r\n255\r\n", "GUN", 7, 253, -1},
      {"GUN\r\n300\r\n$7fffffff\r\n-2147483648\r\n", "GUN", 44, 255, 0},
      {"GUN\r\n" + std::string(100, '0') + "12\r\n2\r\n3\r\n", "GUN", 12, 2, 3},
      {"GUN\r\n\r\n\r\n1\r\n2\r\n3\r\n", "GUN", 1, 2, 3},  // blank lines before a number
      {"ABCDEFGHIJKLMNOPQRST\r\n1\r\n2\r\n3\r\n", "ABCDEFGHIJKLMNO", 1, 2, 3},
      {"  SPACED  \r1\r2\r3\r", "  SPACED  ", 1, 2, 3},  // CR alone ends lines too
      // Leading zeros count for nothing, however many.
      {"GUN\r\n" + std::string(70, '0') + "7\r\n-" + std::string(100, '0') + "2\r\n$" +
           std::string(80, '0') + "1f\r\n",
       "GUN", 7, 254, 31},
  };
  for (const ValueCase& c : cases) {
    const std::string file = FirstWeapon(c.lines);
    ASSERT_EQ(LoadWeapons(&file).status, 0) << c.lines;
    EXPECT_EQ(WeaponTable[0].name.View(), c.name);
    EXPECT_EQ(WeaponTable[0].image, c.image) << c.lines;
    EXPECT_EQ(WeaponTable[0].fireDelay, c.delay) << c.lines;
    EXPECT_EQ(WeaponTable[0].velocity, c.velocity) << c.lines;
    // The next weapon's name shows that the loader used up exactly the lines of the first and is
    // still in step.
    EXPECT_EQ(WeaponTable[1].name.View(), "W1") << c.lines;
  }
}

TEST(Weapons, BadNumbersStopTheProgram) {
  const std::string zeros(64, '0');
  // The faults fall on each of the three number lines and end alike. 2147483648 is one more than a
  // signed 32-bit number holds. With the empty velocity the blank line is skipped, so the next
  // line, "W1", is what gets read as a number.
  for (const std::string& lines : std::vector<std::string>{
           "GUN\r\n12x\r\n2\r\n3\r\n", "GUN\r\n1\r\n2\r\n\r\n",  // empty velocity
           "GUN\r\n2147483648\r\n2\r\n3\r\n", "GUN\r\n$\r\n2\r\n3\r\n", "GUN\r\n-\r\n2\r\n3\r\n",
           "GUN\r\n1\r\n$FG\r\n3\r\n", "GUN\r\n1\r\n2\r\n3-\r\n",
           // A character stuck to the digits is an error however far it lies.
           "GUN\r\n" + zeros + "x\r\n2\r\n3\r\n", "GUN\r\n1\r\n$" + zeros + "1g\r\n3\r\n",
           "GUN\r\n1\r\n2\r\n1" + zeros + "\r\n"}) {
    const std::string file = FirstWeapon(lines);
    const Outcome o = LoadWeapons(&file);
    EXPECT_EQ(o.status, 1) << lines;
    EXPECT_EQ(o.screen, "Error reading weapon data\n") << lines;
  }
}

TEST(Weapons, ShortAndOddFilesLoadWithoutError) {
  const std::string good = GoodFile();
  const std::string weaponsOnly = good.substr(0, good.find("DESCRIPTION"));
  ASSERT_EQ(LoadWeapons(&weaponsOnly).status, 0);
  EXPECT_EQ(WeaponTable[11].velocity, 5);
  // Lines the file lacks leave empty values rather than those of an earlier load.
  EXPECT_EQ(WeaponDescriptions[0].length, 0);

  const std::string empty;
  ASSERT_EQ(LoadWeapons(&empty).status, 0);
  EXPECT_EQ(WeaponTable[0].name.length, 0);
  EXPECT_EQ(WeaponTable[11].fireDelay, 0);

  // Line feeds alone end no line: the whole file is the first name.
  const std::string lfOnly = GoodFile("\n");
  ASSERT_EQ(LoadWeapons(&lfOnly).status, 0);
  // The 15 characters kept include the line feeds themselves, from "W0" up to the 1 that follows
  // "W1".
  EXPECT_EQ(WeaponTable[0].name.View(), lfOnly.substr(0, 15));
  EXPECT_EQ(WeaponTable[0].image, 0);
  EXPECT_EQ(WeaponDescriptions[11].length, 0);

  // Ctrl-Z ends the data.
  const std::string cut = FirstWeapon(
      "GUN\r\n1\r\n2\r\n3\r\n\x1a"
      "W1\r\n");
  ASSERT_EQ(LoadWeapons(&cut).status, 0);
  EXPECT_EQ(WeaponTable[0].velocity, 3);
  // "W1" stands right after the Ctrl-Z byte, so the second weapon stays empty.
  EXPECT_EQ(WeaponTable[1].name.length, 0);
}

TEST(Weapons, AFileCutAtAnyByteNeverFailsOutsideItsNumbers) {
  const std::string good = GoodFile();
  // The bounds take in both the empty file and the complete one. A cut right after a minus sign
  // happens six times, once for each velocity from -6 to -1.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    const std::string cut = good.substr(0, n);
    const Outcome o = LoadWeapons(&cut);
    // Cutting a number keeps a valid prefix ("-" alone is the one exception).
    const bool danglingSign = !cut.empty() && cut.back() == '-';
    EXPECT_EQ(o.status, danglingSign ? 1 : 0) << "cut at " << n;
  }
}

TEST(Weapons, AMissingFileStopsTheProgram) {
  const Outcome o = LoadWeapons(nullptr);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.screen, "Can not open WEAPONS.INI\n");
}
}  // namespace
