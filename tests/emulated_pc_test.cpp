// The emulated PC with a host of the test's own: what it asks of its hooks,
// and how it ends a run, the same for every host.
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/emu/retrace.h"

namespace {
// A host on a clock of nanoseconds that jumps where a wait ends, and that
// writes down which hook the PC called.
struct FakeHost {
  std::uint64_t clock = 0;
  bool quit = false;
  std::uint64_t paceDelay = 0;
  std::vector<std::string> calls;
};
FakeHost fake;

EMU_Host Hooks() {
  return EMU_Host{
      .now = [] { return fake.clock; },
      .sleepUntil =
          [](std::uint64_t time) {
            fake.calls.push_back("sleep " + std::to_string(time));
            fake.clock = time;
          },
      .frameDue = [](std::uint64_t now) { return now + fake.paceDelay; },
      .hold = [] { fake.calls.push_back("hold"); },
      .frameWritten =
          [](std::uint32_t frame) { fake.calls.push_back("frame " + std::to_string(frame)); },
      .waitForKey =
          [] {
            fake.calls.push_back("wait for key");
            return false;
          },
      .quitAsked = [] { return fake.quit; },
  };
}

EMU_RunEnd RunOnFakeHost(const std::function<int()>& program) {
  fake = FakeHost{};
  EMU_PowerOn(Hooks(), kDefaultFreeMemory);
  return EMU_RunProgram(program);
}

TEST(EmulatedPc, EveryEndingOfARunIsSaidTheSameWay) {
  struct Case {
    const char* what;
    std::function<int()> program;
    EMU_RunEnd end;
  };
  const Case cases[] = {
      {"returned", [] { return 5; }, {5, EMU_Ending::Returned, ""}},
      {"PC_Exit", []() -> int { PC_Exit(3); }, {3, EMU_Ending::Exited, ""}},
      {"host's stop", []() -> int { EMU_Stop(9, "why"); }, {9, EMU_Ending::Stopped, "why"}},
      {"exception",
       []() -> int { throw std::runtime_error("broken"); },
       {1, EMU_Ending::Failed, "broken"}},
      {"quit not taken",
       [] {
         fake.quit = true;
         PC_Ticks();
         PC_KeyStrokeWaiting();
         return 7;
       },
       {0, EMU_Ending::Returned, ""}},
  };
  for (const Case& c : cases) {
    const EMU_RunEnd end = RunOnFakeHost(c.program);
    EXPECT_EQ(end.status, c.end.status) << c.what;
    EXPECT_EQ(end.ending, c.end.ending) << c.what;
    EXPECT_EQ(end.message, c.end.message) << c.what;
  }
}

// The host's request to end leaves the program once; its shut-down then
// presents, polls and reads keys undisturbed, an empty queue reading as 0.
TEST(EmulatedPc, AQuitLeavesOnceAndTheShutDownRunsOn) {
  int quits = 0;
  const EMU_RunEnd end = RunOnFakeHost([&] {
    fake.quit = true;
    const std::array<std::uint8_t, kScreenBytes> pixels{};
    try {
      PC_WriteVideoMemory(pixels.data());
    } catch (const PC_HostQuit&) {
      ++quits;
    }
    PC_WriteVideoMemory(pixels.data());
    PC_RetraceActive();
    EXPECT_EQ(PC_ReadKeyStroke(), 0);
    return 0;
  });
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(end.ending, EMU_Ending::Returned);
  EXPECT_EQ(EMU_FramesWritten(), 1U);  // the frame the quit interrupted was not written
}

// A frame holds, waits for the pace on the host's clock and holds again;
// a repeated retrace poll sleeps to the change of the bit.
TEST(EmulatedPc, WaitsGoThroughTheHostsClock) {
  RunOnFakeHost([] {
    fake.paceDelay = 500;
    const std::array<std::uint8_t, kScreenBytes> pixels{};
    PC_WriteVideoMemory(pixels.data());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"hold", "sleep 500", "hold", "frame 1"}));

    fake.calls.clear();
    EXPECT_FALSE(PC_RetraceActive());  // at 500 ns: the display is drawing
    EXPECT_TRUE(PC_RetraceActive());   // the same answer again: sleeps to the retrace
    const std::uint64_t retrace = EMU_TimeOfDot(kRefreshDots - kRetraceDots);
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"hold", "hold", "sleep " + std::to_string(retrace)}));
    EXPECT_EQ(PC_Ticks(), 0U);  // 14.2 ms: the first tick comes at 54.9 ms
    return 0;
  });
}

TEST(EmulatedPc, ConsoleTextIsKeptSinceTheLastModeSwitch) {
  RunOnFakeHost([] {
    PC_ConsoleWrite("lost", 4);
    PC_SetVideoMode(kModeText);
    PC_ConsoleWrite("kept\n", 5);
    EXPECT_EQ(EMU_ConsoleText(), "kept\n");
    return 0;
  });
}
}  // namespace
