/*
 * Each test runs a short body through RunProgram with a fresh temporary folder as the data folder,
 * then checks what is left behind: the bytes of SHIPS.LOG, the console text, the exit status and
 * the video mode. The first tests cover the log alone, the later ones the fatal stop, which ends
 * the run from inside the body. Seen carries what RecordLeave observed out to the checks.
 */
#include "files/log.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "gfx/vga.h"
#include "platform/pc.h"
#include "tests/support.h"

namespace {
HL_Options In(const TempDir& dir) {
  HL_Options options;
  options.dataDir = dir.path;
  return options;
}

TEST(Log, LinesEndWithCrLfAndAnOldLogIsReplaced) {
  TempDir dir;
  // Longer than the 14 bytes the new log will hold, so an overwrite that did not truncate would
  // leave a tail of the old text.
  dir.Write("SHIPS.LOG", "an old log that is longer than the new one\r\n");
  RunProgram(In(dir), [] {
    LOG_Open("SHIPS.LOG");
    LOG_Write("VGA_INIT : ");
    LOG_WriteLn("ok");
    LOG_WriteLn("");
    LOG_Close();
    LOG_WriteLn("after close");  // goes nowhere
  });
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "VGA_INIT : ok\r\n\r\n");
}

TEST(Log, TextsAreCutAt255Characters) {
  TempDir dir;
  RunProgram(In(dir), [] {
    LOG_Open("SHIPS.LOG");
    LOG_WriteLn(std::string(300, 'x'));
    LOG_Close();
  });
  // The cut counts the text only: 300 characters become 255, and the line end follows, 257 bytes
  // in all.
  EXPECT_EQ(dir.Read("SHIPS.LOG"), std::string(255, 'x') + "\r\n");
}

TEST(Log, ALogThatCannotBeCreatedDisturbsNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("SHIPS.LOG"));  // in the way of the file
  const auto body = [] {
    LOG_Open("SHIPS.LOG");
    LOG_WriteLn("lost");
    EXPECT_FALSE(LOG_IsOpen());
    // VGA_Init logs its own result, so this also covers a caller that writes without knowing the
    // log failed to open.
    VGA_Init();
    LOG_Close();
  };
  const int status = RunProgram(In(dir), body).status;
  EXPECT_EQ(status, 0);
}

TEST(FatalError, LeavesGraphicsLogsTheMessageLastAndExitsWithOne) {
  TempDir dir;
  const ProgramRun run = RunProgram(In(dir), [] {
    LOG_Open("SHIPS.LOG");
    VGA_Init();
    FatalError("Not enough memory for stars");
  });
  EXPECT_EQ(run.console, "Not enough memory for stars\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "VGA_INIT : ok\r\nNot enough memory for stars\r\n");
  EXPECT_EQ(PC_VideoMode(), kModeText);
}

// What the registered way out of graphics mode found when the stop called it.
struct LeaveSeen {
  int calls = 0;
  bool logOpen = false;
  std::uint8_t mode = 0;
};
// Outlives a single run, so tests that read it clear it first.
LeaveSeen Seen;

void RecordLeave() {
  ++Seen.calls;
  Seen.logOpen = LOG_IsOpen();
  // Must be read before VGA_Done, which switches back to text mode.
  Seen.mode = PC_VideoMode();
  VGA_Done();
}

TEST(FatalError, CallsTheRegisteredWayOutFirstAndOnce) {
  TempDir dir;
  Seen = {};
  const ProgramRun run = RunProgram(In(dir), [] {
    LOG_Open("SHIPS.LOG");
    VGA_Init();
    LOG_SetLeaveGraphics(RecordLeave);
    FatalError("Can not open WEAPONS.INI");
  });
  EXPECT_EQ(run.console, "Can not open WEAPONS.INI\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Seen.calls, 1);
  EXPECT_TRUE(Seen.logOpen) << "graphics are left before the message is logged";
  EXPECT_EQ(Seen.mode, kModeGraphics);
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "VGA_INIT : ok\r\nCan not open WEAPONS.INI\r\n");
  EXPECT_EQ(PC_VideoMode(), kModeText);
}

// Before graphics are set up there is nothing to leave: the stop still
// reports and ends, and a reset forgets a routine of an earlier run.
TEST(FatalError, WithNothingRegisteredStillReportsAndEnds) {
  TempDir dir;
  Seen = {};
  // Registered before the run, so zero calls shows that starting a run drops it.
  LOG_SetLeaveGraphics(RecordLeave);
  const ProgramRun run = RunProgram(In(dir), [] {
    LOG_Open("SHIPS.LOG");
    FatalError("Error reading weapon data");
  });
  EXPECT_EQ(run.console, "Error reading weapon data\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Seen.calls, 0);
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "Error reading weapon data\r\n");
}

TEST(FatalError, WithTheLogClosedShowsTheMessageOnTheScreenOnly) {
  TempDir dir;
  HL_Options options = In(dir);
  // Too little for the double buffer, so VGA_Init itself stops the run with status 1.
  options.memory = 1000;
  const ProgramRun run = RunProgram(options, [] {
    LOG_Open("SHIPS.LOG");
    VGA_Init();
  });
  EXPECT_EQ(run.console, "VGA_INIT : not enough memory to allocate double buffer\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "VGA_INIT : error\r\n");
}
}  // namespace
