/*
 * Checks how text scripts become input events, and how key names and frame lists are read. A
 * script line holds a frame number, an action and its argument; the parser flattens the lines into
 * one ordered list of key, quit and clock events, or gives no list and an error text. Tests of
 * good scripts go through a helper that reports that error, while tests of bad input call the
 * parsers directly and expect no value.
 */
#include "platform/emu/script.h"

#include <gtest/gtest.h>

namespace {
using Kind = EMU_ScriptEvent::Kind;

// A failed parse is reported but does not stop the test: the caller gets an empty list, so it must
// check the size before indexing.
std::vector<EMU_ScriptEvent> Parse(const std::string& text) {
  std::string error;
  auto events = EMU_ParseScript(text, &error);
  EXPECT_TRUE(events.has_value()) << error;
  return events.value_or(std::vector<EMU_ScriptEvent>{});
}

TEST(Script, ParsesEventsCommentsAndBlankLines) {
  const auto events = Parse(
      "# a comment\n"
      "\n"
      "0 down LCtrl   # held from the start\n"
      "5 up RCtrl\r\n"
      "5 tap Up\n"
      "7 down 0x80\n"
      "9 quit\n"
      "9 clock 14368000\n");
  // Six lines give seven events because a tap becomes a Down and an Up on the same frame.
  ASSERT_EQ(events.size(), 7U);
  EXPECT_EQ(events[0].frame, 0U);
  EXPECT_EQ(events[0].kind, Kind::Down);
  EXPECT_EQ(events[0].key.make, 0x1D);
  EXPECT_FALSE(events[0].key.grey);
  EXPECT_EQ(events[1].kind, Kind::Up);
  // Left and right Ctrl share make code 0x1D; only grey tells them apart, as it does the arrow Up
  // from keypad 8.
  EXPECT_TRUE(events[1].key.grey);
  EXPECT_EQ(events[2].key.make, 0x48);
  EXPECT_TRUE(events[2].key.grey);
  EXPECT_EQ(events[3].kind, Kind::Up);
  // A hexadecimal key is taken as the code itself, with no name needed.
  EXPECT_EQ(events[4].key.make, 0x80);
  EXPECT_EQ(events[5].kind, Kind::Quit);
  EXPECT_EQ(events[5].frame, 9U);
  EXPECT_EQ(events[6].kind, Kind::Clock);
  EXPECT_EQ(events[6].units, 14368000U);
}

TEST(Script, TypeTapsEachCharacterWithShiftAroundCapitals) {
  // The doubled backslashes reach the script as single ones, so the parser sees the escapes \n,
  // \b, \e and \\.
  const auto events = Parse("3 type aB\\n\\b\\e\\\\ #\n");
  // a: tap; B: shift down, tap, shift up; Enter, Backspace, Esc, backslash,
  // space and '#' (a comment sign is text here) with shift.
  std::vector<std::pair<Kind, std::uint8_t>> got;
  got.reserve(events.size());
  // Order matters in the comparison: shift must go down before its character and come up after it.
  for (const EMU_ScriptEvent& e : events) got.emplace_back(e.kind, e.key.make);
  const std::vector<std::pair<Kind, std::uint8_t>> want = {
      {Kind::Down, 0x1E}, {Kind::Up, 0x1E},   {Kind::Down, 0x2A}, {Kind::Down, 0x30},
      {Kind::Up, 0x30},   {Kind::Up, 0x2A},   {Kind::Down, 0x1C}, {Kind::Up, 0x1C},
      {Kind::Down, 0x0E}, {Kind::Up, 0x0E},   {Kind::Down, 0x01}, {Kind::Up, 0x01},
      {Kind::Down, 0x2B}, {Kind::Up, 0x2B},   {Kind::Down, 0x39}, {Kind::Up, 0x39},
      {Kind::Down, 0x2A}, {Kind::Down, 0x04}, {Kind::Up, 0x04},   {Kind::Up, 0x2A}};
  EXPECT_EQ(got, want);
}

TEST(Script, KeyNames) {
  struct Case {
    const char* name;
    std::uint8_t make;
    bool grey;
  };
  // Digit codes run from 1 upwards with 0 after 9, hence 0x0A for 9 and 0x0B for 0.
  const Case cases[] = {{"Esc", 0x01, false},       {"RAlt", 0x38, true},
                        {"KP8", 0x48, false},       {"Up", 0x48, true},
                        {"KPEnter", 0x1C, true},    {"KPDivide", 0x35, true},
                        {"Z", 0x2C, false},         {"9", 0x0A, false},
                        {"0", 0x0B, false},         {"F12", 0x58, false},
                        {"Backquote", 0x29, false}, {"0x2d", 0x2D, false},
                        {"PageDown", 0x51, true},   {"IntlBackslash", 0x56, false},
                        {"LMeta", 0x5B, true}};
  for (const Case& c : cases) {
    const auto key = EMU_KeyByName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->make, c.make) << c.name;
    EXPECT_EQ(key->grey, c.grey) << c.name;
  }
  // Names are case-sensitive, and a hexadecimal code needs at least one digit and must fit a byte.
  for (const char* bad : {"esc", "a", "F13", "0x", "0x123", "KP", ""}) {
    EXPECT_FALSE(EMU_KeyByName(bad).has_value()) << bad;
  }
}

TEST(Script, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // One bad line rejects the whole script, even after good ones. Blank lines count towards the
  // line number, and a frame may repeat but not go back.
  const Case cases[] = {
      {"0 tap Esc\nx tap Esc\n", "script line 2: bad frame number 'x'"},
      {"5 tap Esc\n4 tap Esc\n", "script line 2: frame 4 is before frame 5"},
      {"1 press Esc\n", "script line 1: unknown action 'press'"},
      {"1 tap\n", "script line 1: missing key name"},
      {"\n\n1 tap Foo\n", "script line 3: unknown key 'Foo'"},
      {"1 tap Esc Enter\n", "script line 1: unexpected 'Enter'"},
      {"1 quit now\n", "script line 1: quit takes no argument"},
      {"1 clock\n", "script line 1: clock takes a step in units, not ''"},
      {"1 clock -5\n", "script line 1: clock takes a step in units, not '-5'"},
      {"1 clock 5 6\n", "script line 1: unexpected '6'"},
      {"1\n", "script line 1: missing action"},
      {"1 type \\q\n", "script line 1: unknown escape '\\q'"},
      {"-1 tap Esc\n", "script line 1: bad frame number '-1'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(EMU_ParseScript(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(FrameList, RangesAndSingleFrames) {
  const auto list = EMU_ParseFrameList("1,5,10-20");
  ASSERT_TRUE(list.has_value());
  for (const std::uint32_t f : {1U, 5U, 10U, 15U, 20U}) EXPECT_TRUE(list->Contains(f)) << f;
  // Ranges include both ends: 10 and 20 are in, 9 and 21 are out.
  for (const std::uint32_t f : {0U, 2U, 9U, 21U}) EXPECT_FALSE(list->Contains(f)) << f;
  for (const char* bad : {"", "1,", "5-3", "a", "1-", "-2"}) {
    EXPECT_FALSE(EMU_ParseFrameList(bad).has_value()) << bad;
  }
}
}  // namespace
