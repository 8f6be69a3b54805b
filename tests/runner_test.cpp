#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

#include "files/log.h"
#include "gfx/jxv.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "tests/program_run.h"
#include "tests/support.h"

namespace {
constexpr std::uint64_t kUnitsPerMicrosecond = 1007;
constexpr std::uint64_t kRefresh = 800 * 449 * 40;  // one display refresh in clock units

// Presents frames filled with their own number until the run is stopped.
void PresentForever() {
  VGA_Init();
  for (std::uint8_t n = 1;; ++n) {
    VGA_FillRect(0, 0, 319, 199, n);
    VGA_Present();
  }
}

TEST(Clock, AdvancesPerFrameAndJumpsToTheNextRefreshOnARetraceWait) {
  HL_Options options;
  options.frameMicroseconds = 0;
  RunProgram(options, [] {
    EXPECT_EQ(HL_Clock(), 0U);
    VGA_WaitRetrace();  // starting exactly on a multiple: the next one
    EXPECT_EQ(HL_Clock(), kRefresh);
    VGA_WaitRetrace();
    EXPECT_EQ(HL_Clock(), 2 * kRefresh);
  });
  options.frameMicroseconds = 14000;  // a frame shorter than a refresh (14268 us)
  RunProgram(options, [] {
    VGA_Init();
    VGA_Present();
    EXPECT_EQ(HL_Clock(), 14000 * kUnitsPerMicrosecond);
    VGA_WaitRetrace();  // starts inside the retrace: ends as it ends
    EXPECT_EQ(HL_Clock(), kRefresh);
    VGA_Present();
    VGA_WaitRetrace();
    EXPECT_EQ(HL_Clock(), 2 * kRefresh);
  });
}

TEST(Clock, TicksAreExactWithoutDrift) {
  struct Case {
    std::uint32_t frameUs;
    std::uint32_t frames;
    std::uint32_t ticks;
  };
  // floor(frames * us * 1e-6 * 1193182 / 65536)
  const Case cases[] = {{1000, 54, 0},        {1000, 55, 1}, {1000, 989, 18},
                        {1000, 100000, 1820}, {54925, 1, 0}, {54926, 1, 1}};
  for (const Case& c : cases) {
    HL_Options options;
    options.frameMicroseconds = c.frameUs;
    options.frames = c.frames + 1;
    std::uint32_t seen = 0;
    options.onFrame = [&](std::uint32_t frame) {
      if (frame == c.frames) seen = PC_Ticks();
    };
    EXPECT_EQ(RunProgram(options, PresentForever).status, kExitStopped);
    EXPECT_EQ(seen, c.ticks) << c.frameUs << " us x " << c.frames;
  }
}

// A step in clock units, from the options or from a script's clock event
// (which takes effect from the next frame on): one display refresh per
// frame is exact, where whole microseconds drift.
TEST(Clock, StepsInUnitsFromTheOptionsOrTheScript) {
  constexpr std::uint64_t kDisplayFrame = 14368000;  // 800 x 449 dots of 40 units
  const auto clockAt = [](HL_Options options, std::uint32_t frame) {
    options.frames = frame + 1;
    std::uint64_t seen = 0;
    options.onFrame = [&](std::uint32_t f) {
      if (f == frame) seen = HL_Clock();
    };
    EXPECT_EQ(RunProgram(options, PresentForever).status, kExitStopped);
    return seen;
  };
  HL_Options units;
  units.frameUnits = kDisplayFrame;
  EXPECT_EQ(clockAt(units, 100), 100 * kDisplayFrame);
  units.frameMicroseconds = 5;  // the units win
  EXPECT_EQ(clockAt(units, 100), 100 * kDisplayFrame);
  HL_Options scripted;
  scripted.events = ScriptEvents("0 clock 14368000\n10 clock 1007\n");
  EXPECT_EQ(clockAt(scripted, 10), 10 * kDisplayFrame);
  EXPECT_EQ(clockAt(scripted, 12), 10 * kDisplayFrame + 2 * 1007);
}

TEST(Runner, WritesHashesStateAndDumpsForChosenFrames) {
  TempDir dir;
  HL_Options options;
  options.frames = 3;
  options.hashesFile = dir.File("hashes.txt");
  options.stateFile = dir.File("state.jsonl");
  options.stateFrames = EMU_ParseFrameList("2-3");
  options.dumpDir = dir.path;
  options.dumpFrames = EMU_ParseFrameList("1,3");
  EXPECT_EQ(RunProgram(options, PresentForever).status, kExitStopped);

  std::array<std::uint8_t, kScreenBytes> frame{};
  frame.fill(2);
  char expected[64];
  std::snprintf(expected, sizeof expected, "2 %016llx",
                static_cast<unsigned long long>(HL_HashFrame(frame.data())));
  const std::string hashes = dir.Read("hashes.txt");
  EXPECT_NE(hashes.find(expected), std::string::npos) << hashes;
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 3);

  const std::string state = dir.Read("state.jsonl");
  EXPECT_EQ(state.rfind("{\"frame\":2,\"ticks\":0,\"mode\":19,\"seed\":0,", 0), 0U) << state;
  EXPECT_NE(state.find("{\"frame\":3,"), std::string::npos);
  EXPECT_EQ(state.find("{\"frame\":1,"), std::string::npos);
  EXPECT_NE(state.find("\"menuItems\":[\"KILL YOUR FRIEND NOW\",\"CUSTOM WEAPON COMBAT\","
                       "\"VERTICAL RETRACE OFF\",\"TIMER ON\",\"NUMBER OF STARS\",\"EXIT\"]"),
            std::string::npos);

  EXPECT_TRUE(dir.Exists("000001.png"));
  EXPECT_FALSE(dir.Exists("000002.png"));
  EXPECT_TRUE(dir.Exists("000003.png"));
}

TEST(Runner, AFailedWriteEndsTheRunAtOnce) {
  HL_Options options;
  options.frames = 100000;
  options.hashesFile = "/dev/full";
  EXPECT_EQ(RunProgram(options, PresentForever).status, kExitOutput);
  EXPECT_LT(HL_FramesPresented(), 1000U);  // stopped by the first full buffer
}

TEST(Runner, DeliversKeysAfterTheirFrameToTheInstalledHandler) {
  HL_Options options;
  options.events = ScriptEvents("0 down LCtrl\n2 down RAlt\n3 up RCtrl\n");
  options.frames = 5;
  std::vector<std::string> seen;
  options.onFrame = [&](std::uint32_t) {
    std::string held;
    for (const std::uint8_t code : {0x1D, 0x38}) held += KeyState[code] == 1 ? '1' : '0';
    seen.push_back(held);
  };
  RunProgram(options, [] {
    KBD_Install();  // frame 0's Ctrl went to the BIOS, before the handler
    PresentForever();
  });
  // Seen when each frame is presented, before that frame's events.
  EXPECT_EQ(seen, (std::vector<std::string>{"00", "00", "01", "01", "01"}));
}

TEST(Runner, QuitLeavesThroughTheProgramsOwnEnding) {
  HL_Options options;
  options.events = ScriptEvents("2 quit\n");
  bool quitSeen = false;
  const auto body = [&] {
    try {
      PresentForever();
    } catch (const PC_HostQuit&) {
      quitSeen = true;
      VGA_Present();  // no second request during shut-down
    }
  };
  const int status = RunProgram(options, body).status;
  EXPECT_TRUE(quitSeen);
  EXPECT_EQ(HL_FramesPresented(), 3U);
  EXPECT_EQ(status, 0);
}

// However a run ends, the runner says so with its status and, where there is
// one, its reason on standard error.
TEST(Runner, EveryEndingOfARunHasItsStatus) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"returned", [] {}, 0, ""},
      {"PC_Exit", [] { PC_Exit(7); }, 7, ""},
      {"frame limit", PresentForever, kExitStopped, ""},
      {"no key can come", [] { PC_ReadKeyStroke(); }, kExitStopped,
       "starduel-headless: the program waits for a key that no script event gives\n"},
      {"exception", [] { throw std::runtime_error("out of cheese"); }, kExitFailed,
       "starduel-headless: the program stopped: out of cheese\n"},
      {"host quit not taken", [] { PresentForever(); }, 0, ""},
  };
  for (const Case& c : cases) {
    HL_Options options;
    options.frames = 5;
    if (std::string(c.what) == "host quit not taken") options.events = ScriptEvents("2 quit\n");
    testing::internal::CaptureStderr();
    const int status = RunProgram(options, c.body).status;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

// The number of the first line where two outputs differ; 0 when they agree.
std::size_t FirstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream as(a);
  std::istringstream bs(b);
  std::string la;
  std::string lb;
  for (std::size_t n = 1;; ++n) {
    const bool moreA = static_cast<bool>(std::getline(as, la));
    const bool moreB = static_cast<bool>(std::getline(bs, lb));
    if (moreA != moreB || la != lb) return n;
    if (!moreA) return 0;
  }
}

// A whole program cut off by the frame limit in a match, with its stars,
// image sets and frame buffer taken and its log open. Nothing of it points
// into that run's memory afterwards, and the same run once more in this
// process, and in a fresh process, gives the same frames and state lines.
TEST(Runner, ARunCutShortInAMatchLeavesNothingBehind) {
  const std::string script =
      "5 tap Enter\n10 tap Enter\n15 tap Enter\n"  // to a quick match from frame 16
      "20 down RCtrl\n20 down LAlt\n20 down X\n20 down Up\n";
  const TempDir data(TempDir::Contents::Data);
  const TempDir out;
  HL_Options options;
  options.dataDir = data.path;
  options.events = ScriptEvents(script);
  options.frames = 60;
  struct Outputs {
    std::string hashes;
    std::string states;
  };
  const auto run = [&](const std::string& name) {
    options.hashesFile = out.File(name + ".hashes");
    options.stateFile = out.File(name + ".states");
    EXPECT_EQ(RunProgram(options).status, kExitStopped) << name;
    EXPECT_EQ(FrameBuffer, nullptr) << name;
    EXPECT_EQ(Stars, nullptr) << name;
    for (const ImageSet* set :
         {&ShipImages, &ProjectileImages, &ShieldImages, &LetterImages, &DigitImages}) {
      EXPECT_EQ(set->loaded, 0) << name;
      EXPECT_EQ(std::count(set->frames.begin(), set->frames.end(), nullptr), kImageSetCapacity)
          << name;
    }
    EXPECT_FALSE(LOG_IsOpen()) << name;
    return Outputs{out.Read(name + ".hashes"), out.Read(name + ".states")};
  };
  const Outputs first = run("first");
  ASSERT_NE(first.states.find("\"kbdInstalled\":1"), std::string::npos) << "no match reached";
  const Outputs again = run("again");
  EXPECT_EQ(FirstDifferentLine(again.hashes, first.hashes), 0U);
  EXPECT_EQ(FirstDifferentLine(again.states, first.states), 0U);

  RunnerCommand command = Recorded(data.path, script, 60);
  const RunnerRun fresh = RunRunner(command);
  EXPECT_EQ(fresh.status, kExitStopped);
  EXPECT_EQ(FirstDifferentLine(fresh.hashText, first.hashes), 0U);
  EXPECT_EQ(FirstDifferentLine(fresh.stateText, first.states), 0U);
}

TEST(RunnerCommandLine, ExitCodesAndMessages) {
  TempDir dir;
  dir.Write("bad.txt", "0 tap Esc\n1 tap Nothing\n");
  struct Case {
    std::string args;
    int status;
    std::string stderrText;
  };
  const Case cases[] = {
      {"--frames x", 2, "bad value 'x' for --frames"},
      {"--bogus 1", 2, "unknown option --bogus"},
      {"--frames", 2, "missing value after --frames"},
      {"--dump-format gif", 2, "bad value 'gif' for --dump-format"},
      {"--rollback-test 0", 2, "bad value '0' for --rollback-test"},
      {"--rollback-test 101", 2, "bad value '101' for --rollback-test"},
      {"--rollback-test 2 --computer 1", 2, "--rollback-test plays the script's keys only"},
      {"--script " + dir.File("bad.txt"), 2, "script line 2: unknown key 'Nothing'"},
      {"--script " + dir.File("none.txt"), 2, "cannot read script"},
      {"--data " + dir.File("none"), 2, "cannot enter data folder"},
      {"--data " + dir.path + " --memory 1000", 1, ""},
  };
  for (const Case& c : cases) {
    const RunnerRun run = RunWithArguments(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.errors.find(c.stderrText), std::string::npos) << run.errors;
  }
}

// Each output is checked when opened, written and closed; the first to fail
// ends the run with one line naming it, and no second one for the others.
TEST(RunnerCommandLine, AFailedOutputEndsTheRunWithItsOwnStatus) {
  TempDir dir;
  std::filesystem::copy(STARDUEL_DATA_DIR, dir.File("data"));
  std::filesystem::create_directory(dir.File("full"));  // frame 2's dump goes to /dev/full
  std::filesystem::create_symlink("/dev/full", dir.File("full/000002.png"));
  std::filesystem::create_symlink("/dev/full", dir.File("full/000002.raw"));
  std::filesystem::create_directories(dir.File("taken/000002.png"));
  const std::string noSpace = ": No space left on device\n";
  struct Case {
    std::string args;
    std::string failed;  // the file and the reason
  };
  const Case cases[] = {
      {"--state /dev/full", "/dev/full" + noSpace},
      {"--hashes /dev/full", "/dev/full" + noSpace},                // on closing
      {"--frames 5000 --hashes /dev/full", "/dev/full" + noSpace},  // on writing
      {"--hashes /dev/full --state /dev/full", "/dev/full" + noSpace},
      {"--hashes " + dir.File("none/h.txt"), dir.File("none/h.txt: No such file or directory\n")},
      {"--dump " + dir.File("full"), dir.File("full/000002.png") + noSpace},
      {"--dump " + dir.File("full") + " --dump-format raw", dir.File("full/000002.raw") + noSpace},
      {"--dump " + dir.File("taken"), dir.File("taken/000002.png: Is a directory\n")},
  };
  for (const Case& c : cases) {
    RunnerCommand command;
    command.dataDir = dir.File("data");
    command.frames = 50;
    command.arguments = c.args;
    command.errorsApart = true;
    const RunnerRun run = RunRunner(command);
    EXPECT_EQ(run.status, kExitOutput) << c.args;
    EXPECT_EQ(run.errors, "starduel-headless: cannot write " + c.failed) << c.args;
  }
}

TEST(RunnerCommandLine, TooLittleMemoryForTheFrameBufferStopsWithItsMessage) {
  TempDir dir;
  RunnerCommand command;
  command.dataDir = dir.path;
  command.memory = 1000;
  command.errorsApart = true;
  const RunnerRun run = RunRunner(command);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "VGA_INIT : not enough memory to allocate double buffer\n");
  const std::string log = dir.Read("SHIPS.LOG");
  EXPECT_GE(log.size(), 18U);
  EXPECT_EQ(log.substr(log.size() - 18), "VGA_INIT : error\r\n");
}
}  // namespace
