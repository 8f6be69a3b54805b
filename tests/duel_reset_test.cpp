/*
 * Pins down what MATCH_Reset and MATCH_InstallWeapon write into the two player records. Values
 * that differ between the sides stand in two tables, and one helper compares a record with its
 * table and with the values both sides share. The records and the weapon table are globals, so
 * each test fills the table and resets the records before it changes or checks anything.
 */
#include <gtest/gtest.h>

#include "duel/match.h"
#include "duel/player.h"
#include "files/weapons.h"
#include "tests/duel_support.h"

namespace {
struct StartValues {
  const char* name;
  std::uint16_t x, y, minX, maxX, statusX;
  std::int8_t muzzleDX;
  std::uint8_t hasMissile, missileImage, hasFlares, shipFrameCount, side;
  const char* secondaryName;
  KeyMap keys;
  const char* weaponName;
  std::uint8_t fireDelay, shotImage;
  std::int8_t shotVelocity;
  // Where an unused shot slot waits: the ship's start plus its muzzle offset, so 50 + 16 = 66 and
  // 92 + 4 = 96 for the first side, and 150 - 8 = 142 for the second.
  std::uint16_t slotX, slotY;
};

void ExpectStart(const Player& p, const StartValues& v) {
  EXPECT_EQ(p.name.View(), v.name);
  EXPECT_EQ(p.shieldLevel, 8);
  EXPECT_EQ(p.hull, 8);
  EXPECT_EQ(p.x, v.x);
  EXPECT_EQ(p.y, v.y);
  EXPECT_EQ(p.minX, v.minX);
  EXPECT_EQ(p.maxX, v.maxX);
  EXPECT_EQ(p.muzzleDX, v.muzzleDX);
  EXPECT_EQ(p.muzzleDY, 4);
  EXPECT_EQ(p.hasMissile, v.hasMissile);
  EXPECT_EQ(p.missileImage, v.missileImage);
  EXPECT_EQ(p.secondaryName.View(), v.secondaryName);
  EXPECT_EQ(p.hasFlares, v.hasFlares);
  EXPECT_EQ(p.statusX, v.statusX);
  EXPECT_EQ(p.shipFrameCount, v.shipFrameCount);
  EXPECT_EQ(p.side, v.side);
  EXPECT_EQ(p.keys, v.keys);
  EXPECT_EQ(p.weaponName.View(), v.weaponName);
  EXPECT_EQ(p.fireDelay, v.fireDelay);
  EXPECT_EQ(p.shotImage, v.shotImage);
  EXPECT_EQ(p.shotVelocity, v.shotVelocity);
  // Everything else starts at zero.
  EXPECT_EQ(p.flareDampTimer, 0);
  EXPECT_EQ(p.flareReady, 0);
  EXPECT_EQ(p.flaresActive, 0);
  EXPECT_EQ(p.missileSteerPhase, 0);
  EXPECT_EQ(p.missileActive, 0);
  EXPECT_EQ(p.missileAnimCount, 0);
  EXPECT_EQ(p.missileX, 0);
  EXPECT_EQ(p.missileY, 0);
  EXPECT_EQ(p.missileArmed, 0);
  EXPECT_EQ(p.destroyed, 0);
  EXPECT_EQ(p.fireCounter, 0);
  EXPECT_EQ(p.shotsInFlight, 0);
  EXPECT_EQ(p.shipFrame, 0);
  for (std::size_t k = 0; k < p.shots.size(); ++k) {
    const Shot& s = p.shots[k];
    // ASSERT_TRUE leaves only this helper at the first bad slot, so one fault does not print a
    // message for every slot. The flares below then go unchecked, but the caller goes on.
    ASSERT_TRUE(s.active == 0 && s.x == v.slotX && s.y == v.slotY)
        << v.name << " slot " << k << " at (" << s.x << ", " << s.y << ")";
  }
  for (const Flare& f : p.flares) {
    ASSERT_TRUE(f.x == 0 && f.y == 0 && f.dx == 0 && f.dy == 0) << v.name;
  }
}

const StartValues kFirst = {
    .name = "HUNTER",
    .x = 50,
    .y = 92,
    .minX = 4,
    .maxX = 120,
    .statusX = 0,
    .muzzleDX = 16,
    .hasMissile = 1,
    .missileImage = 10,
    .hasFlares = 0,
    .shipFrameCount = 0,
    .side = 0,
    .secondaryName = "MISSILE",
    .keys = {0x48, 0x50, 0x4B, 0x4D, 0x1D, 0x36, 0x02, 0x03, 0x04, 0x05, 0x06},
    .weaponName = "LASER",
    .fireDelay = 5,
    .shotImage = kLaserImage,
    .shotVelocity = 4,
    .slotX = 66,
    .slotY = 96};
const StartValues kSecond = {
    .name = "MINER",
    .x = 150,
    .y = 92,
    .minX = 145,
    .maxX = 300,
    .statusX = 255,
    .muzzleDX = -8,
    .hasMissile = 0,
    .missileImage = 0,
    .hasFlares = 1,
    .shipFrameCount = 9,
    .side = 1,
    .secondaryName = "NOTHING",
    .keys = {0x11, 0x1F, 0x1E, 0x20, 0x38, 0x2A, 0x07, 0x08, 0x09, 0x0A, 0x0B},
    .weaponName = "BLASTER",
    .fireDelay = 5,
    .shotImage = kBlasterImage,
    .shotVelocity = -3,
    .slotX = 142,
    .slotY = 96};

TEST(MatchReset, GivesBothRecordsTheirStartValues) {
  FillTestWeapons();
  MATCH_Reset();
  ExpectStart(Players[0], kFirst);
  ExpectStart(Players[1], kSecond);
}

// A reset after a match brings everything back, whatever the match left,
// and leaves the match-wide values to the match loop.
TEST(MatchReset, RewritesARecordThatAMatchLeftBehind) {
  FillTestWeapons();
  MATCH_Reset();
  for (Player& p : Players) {
    // Longer than either start name, so letters or a length left over from it would show in the
    // comparison.
    p.name.Assign("CORSAIRMAX");
    p.destroyed = 1;
    p.hull = 0;
    p.shieldLevel = 2;
    p.x = 7;
    p.shots[3] = {1, 2, 1};
    p.shotsInFlight = 1;
    p.flares[9] = {5, 6, -1, 2};
    p.flaresActive = 1;
    p.missileActive = 1;
    p.missileX = 300;
    p.fireCounter = 4;
    p.shipFrame = 3;
  }
  // A match starts with 90 and 255 here, so a reset that put those values back would show below.
  RoundClock = 37;
  MatchResult = 1;
  MATCH_Reset();
  ExpectStart(Players[0], kFirst);
  ExpectStart(Players[1], kSecond);
  EXPECT_EQ(RoundClock, 37);
  EXPECT_EQ(MatchResult, 1);
}

TEST(MatchInstallWeapon, CopiesFourFieldsAndLeavesShotsFlying) {
  FillTestWeapons();
  MATCH_Reset();
  Player& p = Players[0];
  p.shots[0].active = 1;
  p.shots[0].x = 120;
  p.shotsInFlight = 1;
  // Seventeen characters for a field of fifteen, so the last two are cut. The numbers probe the
  // types: 250 would turn into -6 in a signed byte, and -128 is the lowest velocity an int8_t
  // holds.
  WeaponTable[3] = {Text<15>("A NAME OF FIFTEEN"), 77, 250, -128};
  MATCH_InstallWeapon(p, 3);
  EXPECT_EQ(p.weaponName.View(), "A NAME OF FIFTE");
  EXPECT_EQ(p.shotImage, 77);
  EXPECT_EQ(p.fireDelay, 250);
  EXPECT_EQ(p.shotVelocity, -128);
  EXPECT_EQ(p.shots[0].active, 1);
  EXPECT_EQ(p.shots[0].x, 120);
  EXPECT_EQ(p.shotsInFlight, 1);
  // A row outside the table changes nothing.
  MATCH_InstallWeapon(p, 12);
  // 77 came from row 3, so the call with row 12 left the field alone.
  EXPECT_EQ(p.shotImage, 77);
}
}  // namespace
