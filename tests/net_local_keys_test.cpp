// This machine's keys in an online run: who drives which screen, the pilot
// keys either key set gives, and the merging of the keyboard's and the
// controllers' holds into one player's keys.
#include <gtest/gtest.h>
#include <vector>

#include "platform/net/local_keys.h"

namespace {
constexpr EMU_Key kUp = EMU_NamedKey("Up");
constexpr EMU_Key kW = EMU_NamedKey("W");
constexpr EMU_Key kX = EMU_NamedKey("X");
constexpr EMU_Key kRShift = EMU_NamedKey("RShift");
constexpr EMU_Key kEsc = EMU_NamedKey("Esc");
constexpr EMU_Key kEnter = EMU_NamedKey("Enter");

EMU_HostKeyEvent Down(EMU_Key key, EMU_KeySource source = EMU_KeySource::Keyboard) {
  return {source, EMU_HostKeyKind::Down, key};
}
EMU_HostKeyEvent Up(EMU_Key key, EMU_KeySource source = EMU_KeySource::Keyboard) {
  return {source, EMU_HostKeyKind::Up, key};
}

std::vector<NET_KeyInput> Keys(std::uint8_t side, const std::vector<EMU_HostKeyEvent>& events,
                               Screen screen, std::uint8_t player = 0) {
  std::vector<NET_KeyInput> out;
  NET_LocalKeys(side, events, screen, player, &out);
  return out;
}

bool Same(EMU_Key a, EMU_Key b) { return a.make == b.make && a.grey == b.grey; }

TEST(NetLocalKeys, WhoDrivesEachScreen) {
  struct Case {
    Screen screen;
    std::uint8_t player;
    bool host;
    bool guest;
  };
  const Case cases[] = {
      {Screen::Title, 0, true, false},   {Screen::StarCount, 0, true, false},
      {Screen::Names, 0, true, false},   {Screen::Names, 1, false, true},
      {Screen::Weapons, 0, true, false}, {Screen::Weapons, 1, false, true},
      {Screen::Match, 0, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NET_Drives(0, c.screen, c.player), c.host) << static_cast<int>(c.screen);
    EXPECT_EQ(NET_Drives(1, c.screen, c.player), c.guest) << static_cast<int>(c.screen);
    EXPECT_FALSE(NET_DriveNote(0, c.screen, c.player).empty());
  }
}

TEST(NetLocalKeys, EitherKeySetFliesTheSidesOwnPilot) {
  EXPECT_TRUE(Same(NET_PilotKey(0, kW), kUp));
  EXPECT_TRUE(Same(NET_PilotKey(0, kUp), kUp));
  EXPECT_TRUE(Same(NET_PilotKey(0, kX), kRShift));  // the second's flares are the first's missile
  EXPECT_TRUE(Same(NET_PilotKey(1, kUp), kW));
  EXPECT_TRUE(Same(NET_PilotKey(1, EMU_Key{0x48, false, 0}), kW));  // the keypad's 8
  EXPECT_TRUE(Same(NET_PilotKey(1, kRShift), kX));
  EXPECT_TRUE(Same(NET_PilotKey(1, kEsc), kEsc));
}

TEST(NetLocalKeys, ThePlayersKeysMergeAndReleaseAsTheyWentOut) {
  NET_LocalKeysReset();
  // Two sources and two keys on one pilot key: one down, one up at the last release.
  auto out =
      Keys(1, {Down(kUp), Down(kW, EMU_KeySource::FirstPad), Down(kUp, EMU_KeySource::SecondPad)},
           Screen::Match);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_TRUE(Same(out[0].key, kW));
  EXPECT_EQ(out[0].kind, NET_KeyKind::Down);
  EXPECT_TRUE(Keys(1, {Up(kUp), Up(kW, EMU_KeySource::FirstPad)}, Screen::Match).empty());
  out = Keys(1, {Up(kUp, EMU_KeySource::SecondPad)}, Screen::Title);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_TRUE(Same(out[0].key, kW));  // the key it went out as, though the screen changed
  EXPECT_EQ(out[0].kind, NET_KeyKind::Up);
}

TEST(NetLocalKeys, KeysOnAScreenTheOtherDrivesAreDropped) {
  NET_LocalKeysReset();
  EXPECT_TRUE(Keys(1, {Down(kEnter), Up(kEnter)}, Screen::Title).empty());
  // Held into a screen of its own, the key still goes out only when pressed anew.
  EXPECT_TRUE(Keys(1, {Down(kEnter)}, Screen::Title).empty());
  EXPECT_TRUE(Keys(1, {Up(kEnter)}, Screen::Names, 1).empty());
  EXPECT_EQ(Keys(1, {Down(kEnter)}, Screen::Names, 1).size(), 1U);
  // Letting go of every key of a source (the window lost the focus).
  const auto out =
      Keys(1, {{EMU_KeySource::Keyboard, EMU_HostKeyKind::ReleaseAll, {}}}, Screen::Names, 1);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].kind, NET_KeyKind::Up);
}
}  // namespace
