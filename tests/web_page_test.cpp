// The browser page's options and keys, which are plain C++ and run here.
#include <gtest/gtest.h>

#include "platform/web/web.h"

namespace {
struct OptionCase {
  const char* query;
  const char* error;  // nullptr: accepted
};

TEST(WebOptions, AcceptsAndRefusesQueries) {
  // Option names must match exactly, so "Speed" counts as a foreign name and its bad value does no
  // harm. Empty pieces between & signs are skipped, and an option without = has an empty value.
  const OptionCase cases[] = {
      {"", nullptr},
      {"?speed=unlimited", nullptr},
      {"speed=35&&", nullptr},
      {"speed=0", "bad value '0' for speed"},
      {"speed=100001", "bad value '100001' for speed"},
      {"speed=fast", "bad value 'fast' for speed"},
      {"frames=", "bad value '' for frames"},
      {"frames=12x", "bad value '12x' for frames"},
      // Options of other sites' links are ignored, however they are encoded;
      // a bad value of one of the page's own still stops it.
      {"fbclid=IwAR0x&utm_source=news", nullptr},
      {"utm_campaign=%zz&ref=50%", nullptr},
      {"colour&=red&Speed=fast", nullptr},
      {"fbclid=x&speed=fast", "bad value 'fast' for speed"},
      {"speed", "bad value '' for speed"},
      {"memory=%4", "bad escape in the value of memory"},
      {"script=10+tap+Bogus", "script line 1: unknown key 'Bogus'"},
      {"script=5%20tap%2", "bad escape in the value of script"},
      {"script=%zz", "bad escape in the value of script"},
      {"computer=2&level=3&seed=12", nullptr},
      {"computer=3", "bad value '3' for computer"},
      {"level=1,4", "bad value '1,4' for level"},
      {"seed=-1", "bad value '-1' for seed"},
  };
  for (const OptionCase& c : cases) {
    std::string error;
    // The error string is new for each case, so a message left by an earlier query cannot satisfy
    // the check.
    const auto options = WEB_ParseOptions(c.query, &error);
    EXPECT_EQ(options.has_value(), c.error == nullptr) << c.query;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.query;
    }
  }
}

TEST(WebOptions, ReadsThePaceAndTheScriptedRun) {
  std::string error;
  auto options = WEB_ParseOptions("", &error);
  ASSERT_TRUE(options);
  // The speed option selects one of three modes: absent means the display's pace, a number means
  // that rate, and "unlimited" means no pacing.
  EXPECT_EQ(options->pace, HOST_PaceMode::Display);
  EXPECT_FALSE(options->scripted);

  options = WEB_ParseOptions("speed=35", &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->pace, HOST_PaceMode::Rate);
  EXPECT_EQ(options->rate, 35U);

  // Form encoding: + and %20 for blanks, %0A for the line end.
  options =
      WEB_ParseOptions("script=3+tap+Down%0A7%20down%20RCtrl&frames=20&frame-us=14000", &error);
  // The script decodes to two lines, "3 tap Down" and "7 down RCtrl". A tap gives two events and a
  // down gives one, which makes three, so index 2 is the right Ctrl key.
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->scripted);
  EXPECT_EQ(options->script.frames, 20U);
  EXPECT_EQ(options->script.frameMicroseconds, 14000U);
  ASSERT_EQ(options->script.events.size(), 3U);
  EXPECT_EQ(options->script.events[2].frame, 7U);
  EXPECT_EQ(options->script.events[2].key.make, 0x1D);
  // Both Ctrl keys have make code 0x1D; only the grey flag tells the right one from the left.
  EXPECT_TRUE(options->script.events[2].key.grey);

  options = WEB_ParseOptions("utm_source=x&speed=unlimited&fbclid=%zz", &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->pace, HOST_PaceMode::Unlimited);

  options = WEB_ParseOptions("memory=4000", &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->memory, 4000U);
  // Options that concern only the machine leave the run interactive; it is the script option that
  // makes it scripted.
  EXPECT_FALSE(options->scripted);

  // The computer pilots, as the window's --computer, --level and --pilot-seed.
  options = WEB_ParseOptions("computer=both&level=3%2C1&seed=18446744073709551615", &error);
  // %2C is a comma, so the level reads "3,1" and gives each pilot its own. The seed is the largest
  // unsigned 64-bit number, which must come through without loss.
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->pilots.flies, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(options->pilots.level, (std::array<std::uint8_t, 2>{3, 1}));
  EXPECT_EQ(options->pilots.seed, 18446744073709551615U);
  // Dereferencing the result at once relies on the empty query being accepted, as the first case
  // table checks.
  EXPECT_EQ(WEB_ParseOptions("", &error)->pilots.flies, (std::array<bool, 2>{false, false}));

  options = WEB_ParseOptions("script=", &error);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->scripted) << "an empty script is a scripted run without keys";
}

// A make of 0 stands for "no key expected", so the table needs no separate field for refusal.
struct CodeCase {
  const char* code;
  std::uint8_t make;  // 0: not a PC key
  bool grey;
};

TEST(WebKeys, MapsPositionsToSetOne) {
  // Keys that share a make code are listed in pairs: ArrowUp and Numpad8 are both 0x48 and differ
  // only in grey. Names are case sensitive, so "keyw" is no key.
  const CodeCase cases[] = {
      {"KeyW", 0x11, false},
      {"KeyA", 0x1E, false},
      {"Digit0", 0x0B, false},
      {"ControlLeft", 0x1D, false},
      {"ControlRight", 0x1D, true},
      {"AltLeft", 0x38, false},
      {"AltRight", 0x38, true},
      {"ShiftRight", 0x36, false},
      {"ArrowUp", 0x48, true},
      {"Numpad8", 0x48, false},
      {"NumpadEnter", 0x1C, true},
      {"NumpadDivide", 0x35, true},
      {"IntlBackslash", 0x56, false},
      {"F12", 0x58, false},
      {"Escape", 0x01, false},
      {"Fn", 0, false},
      {"", 0, false},
      {"keyw", 0, false},
  };
  for (const CodeCase& c : cases) {
    const auto key = WEB_KeyOfCode(c.code);
    ASSERT_EQ(key.has_value(), c.make != 0) << c.code;
    // Codes without a key end here, since the checks below dereference the result.
    if (!key) continue;
    EXPECT_EQ(key->make, c.make) << c.code;
    EXPECT_EQ(key->grey, c.grey) << c.code;
    // A code names a position on the keyboard, not a letter, so the layout's character stays 0
    // here; WEB_LayoutChar finds it from the key's text.
    EXPECT_EQ(key->layoutChar, 0) << c.code;
  }
}

TEST(WebKeys, TakesTheLayoutsLettersDigitsAndBlank) {
  // The result is 0 for whatever is not a single letter, digit or blank. The last case is one
  // accented letter to the user but two bytes in UTF-8.
  EXPECT_EQ(WEB_LayoutChar("q"), 'q');
  EXPECT_EQ(WEB_LayoutChar("Q"), 'q');  // with Shift: the unshifted letter
  EXPECT_EQ(WEB_LayoutChar("7"), '7');
  EXPECT_EQ(WEB_LayoutChar(" "), ' ');
  EXPECT_EQ(WEB_LayoutChar("&"), 0);      // the US layout decides
  EXPECT_EQ(WEB_LayoutChar("Enter"), 0);  // a named key
  EXPECT_EQ(WEB_LayoutChar("\xC3\xA9"), 0);
}
}  // namespace
