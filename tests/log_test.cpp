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
  EXPECT_EQ(dir.Read("SHIPS.LOG"), std::string(255, 'x') + "\r\n");
}

TEST(Log, ALogThatCannotBeCreatedDisturbsNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("SHIPS.LOG"));  // in the way of the file
  const auto body = [] {
    LOG_Open("SHIPS.LOG");
    LOG_WriteLn("lost");
    EXPECT_FALSE(LOG_IsOpen());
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
}

TEST(FatalError, WithTheLogClosedShowsTheMessageOnTheScreenOnly) {
  TempDir dir;
  HL_Options options = In(dir);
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
