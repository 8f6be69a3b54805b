// Each of the seven data files missing, empty, cut at several lengths, with
// a wrong magic and filled with random bytes, the game run through the
// runner with a script that plays a quick and a custom match: every run
// either plays to EXIT with exit 0 and the log the files give, or ends with
// the right fatal message and exit 1. The runner's frame limit and a time
// limit guard against a hang.
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>

#include "tests/program_model.h"
#include "tests/program_run.h"
#include "tests/support.h"

namespace {
// A quick match with both ships moving and firing, the missile and the
// flares; a custom match with a weapon and a shield chosen; EXIT.
constexpr const char* kScript =
    "5 tap Enter\n10 tap Enter\n15 tap Enter\n"
    "20 down LCtrl\n20 down LAlt\n20 down Up\n20 down S\n"
    "60 down RShift\n70 up RShift\n70 down X\n80 up X\n"
    "120 up LCtrl\n120 up LAlt\n120 up Up\n120 up S\n"
    "125 down Esc\n126 up Esc\n"
    "135 tap Down\n135 tap Enter\n145 tap Enter\n150 tap Enter\n"
    "160 tap Down\n160 tap Right\n165 tap Enter\n175 tap Down\n180 tap Enter\n"
    "200 down LCtrl\n200 down LAlt\n240 up LCtrl\n240 up LAlt\n"
    "245 down Esc\n246 up Esc\n"
    "255 tap Up\n255 tap Up\n255 tap Enter\n";
constexpr std::uint32_t kScriptFrames = 258;  // EXIT is read in this frame
constexpr std::uint32_t kFirstMatchFrame = 50;
constexpr std::uint32_t kSecondMatchFrame = 220;
constexpr int kTitleVisits = 3;

using Bytes = std::optional<std::string>;  // nothing: the file is missing

struct Variant {
  std::string name;
  Bytes bytes;
};

bool IsPicture(const std::string& file) { return file.find(".JXV") != std::string::npos; }

std::string RandomBytes(std::mt19937& random, std::size_t n, std::string_view alphabet = {}) {
  std::string s(n, '\0');
  for (char& c : s) {
    const auto r = random();
    c = alphabet.empty() ? static_cast<char>(r & 0xFF) : alphabet[r % alphabet.size()];
  }
  return s;
}

std::vector<Variant> Variants(const std::string& file, const std::string& good) {
  std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(file)&0xFFFF));
  std::vector<Variant> v = {{"missing", std::nullopt}, {"empty", ""}};
  std::set<std::size_t> cuts = {3, 10, good.size() / 2, good.size() - 1};
  if (IsPicture(file)) {
    // Inside the header, right after it, and in the middle of the first frame.
    const std::size_t frameSize =
        std::size_t{static_cast<unsigned char>(good[6])} * static_cast<unsigned char>(good[8]);
    cuts.insert({1023, 1024, 1024 + frameSize / 2});
  } else {
    // Right after the first minus sign: a number line of a sign alone.
    cuts.insert(good.find('-') + 1);
  }
  for (const std::size_t n : cuts) {
    if (n < good.size()) v.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
  }
  v.push_back({"wrong magic", "jxv" + good.substr(3)});
  v.push_back({"random bytes", RandomBytes(random, good.size())});
  if (IsPicture(file)) {
    // The magic kept, the frame count and sizes random.
    for (int k = 0; k < 3; ++k) {
      v.push_back(
          {"random header " + std::to_string(k), "JXV" + RandomBytes(random, 7) + good.substr(10)});
    }
  } else {
    v.push_back({"random lines", RandomBytes(random, good.size(), "0123456789-+$ ABCZ\r\n\r\n")});
  }
  return v;
}

// The weapon table's fatal message the bytes give, when the rules leave no
// doubt; random text may or may not hold a bad number.
std::optional<std::optional<std::string>> WeaponsStop(const Variant& v) {
  if (!v.bytes) return std::optional<std::string>("Can not open WEAPONS.INI");
  if (v.name.rfind("random", 0) == 0) return std::nullopt;
  // A file cut short loads, unless the cut leaves a sign alone.
  if (!v.bytes->empty() && v.bytes->back() == '-') {
    return std::optional<std::string>("Error reading weapon data");
  }
  return std::optional<std::string>();
}

class FaultMatrix : public testing::TestWithParam<const char*> {};

TEST_P(FaultMatrix, EveryRunPlaysToExitOrStopsWithItsMessage) {
  const std::string file = GetParam();
  const TempDir data(TempDir::Contents::Data);
  const std::string good = data.Read(file);
  for (const Variant& variant : Variants(file, good)) {
    SCOPED_TRACE(file + " " + variant.name);
    if (variant.bytes) {
      data.Write(file, *variant.bytes);
    } else {
      data.Remove(file);
    }
    RunnerCommand command = Recorded(data.path, kScript, 5000);
    command.stateFrames =
        std::to_string(kFirstMatchFrame) + "," + std::to_string(kSecondMatchFrame);
    const RunnerRun run = RunRunner(command);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << run.console;
    std::optional<std::string> weaponsStop;
    if (file == "WEAPONS.INI") {
      const auto known = WeaponsStop(variant);
      if (known) {
        weaponsStop = *known;
      } else if (run.console == "Error reading weapon data\n") {
        weaponsStop = "Error reading weapon data";
      }
    }
    ProgramModel model(data.path);
    model.StartUp(weaponsStop);
    for (int visit = 0; visit < kTitleVisits; ++visit) model.TitleVisit();
    model.ShutDown();
    const ModelOutcome expected = model.Run(HL_DefaultMemory());
    if (variant.name.find("beyond memory") != std::string::npos) {
      EXPECT_EQ(expected.status, 1) << "the variant is meant to stop the loader";
    }
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(run.console, expected.console);
    EXPECT_EQ(run.log, expected.log);
    if (expected.status == 0) {
      // The whole script was played: both matches, and EXIT where it was chosen.
      EXPECT_EQ(run.frames, kScriptFrames);
      EXPECT_EQ(run.State(kFirstMatchFrame)["kbdInstalled"].number, 1);
      EXPECT_EQ(run.State(kSecondMatchFrame)["kbdInstalled"].number, 1);
    }
    data.Write(file, good);
  }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, FaultMatrix, testing::ValuesIn(kDataFiles),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });
}  // namespace
