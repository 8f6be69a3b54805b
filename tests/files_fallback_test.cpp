// The read fallback of the emulated PC's files: a bare name missing in the
// current folder is read from the fallback folder; every other open, and
// every create, stays in the current folder.
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/emu/files.h"
#include "tests/support.h"

namespace {
struct Opened {
  std::uint16_t error = 0;
  std::string bytes;  // what the handle read, when it opened
};

// Opens name for reading inside `current`, with `fallback` set, and reads it.
Opened OpenIn(const TempDir& current, const std::string& fallback, const std::string& name) {
  Opened opened;
  HL_Options options;
  options.dataDir = current.path;
  EMU_SetReadFallback(fallback);
  RunProgram(options, [&] {
    PC_File file = -1;
    opened.error = PC_FileOpenRead(name.c_str(), &file);
    if (opened.error != 0) return;
    std::array<std::uint8_t, 64> buffer{};
    const std::int32_t got = PC_FileRead(file, buffer.data(), buffer.size());
    if (got > 0) opened.bytes.assign(buffer.begin(), buffer.begin() + got);
    PC_FileClose(file);
  });
  EMU_SetReadFallback("");
  return opened;
}

TEST(FilesFallback, ReadsABareNameMissingHereFromTheFallback) {
  TempDir current, data;
  std::filesystem::create_directory(current.File("sub"));
  std::filesystem::create_directory(data.File("sub"));
  std::filesystem::create_directory(current.File("FOLDER.JXV"));
  data.Write("FOLDER.JXV", "installed folder");
  current.Write("HERE.INI", "own");
  data.Write("HERE.INI", "installed");
  data.Write("DATA.JXV", "installed data");
  data.Write("sub/NESTED.TXT", "nested");
  struct Case {
    std::string fallback, name;
    std::uint16_t error;
    std::string bytes;
  };
  const Case cases[] = {
      {data.path, "HERE.INI", 0, "own"},             // the current folder's copy wins
      {data.path, "DATA.JXV", 0, "installed data"},  // missing here: from the fallback
      {data.path, "NONE.JXV", 2, ""},                // in neither folder: not found
      {"", "DATA.JXV", 2, ""},                       // no fallback set
      {data.path, "./DATA.JXV", 2, ""},              // a path is never looked up there
      {data.path, "sub/NESTED.TXT", 2, ""},          // nor a name in a subfolder
      {data.path, "", 2, ""},                        // nor an empty name (the folder itself)
      {data.path, "sub", 5, ""},                     // a folder here is not a file: no fallback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fallback '" + c.fallback + "', name '" + c.name + "'");
    const Opened opened = OpenIn(current, c.fallback, c.name);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.bytes, c.bytes);
  }
}

TEST(FilesFallback, CreatesGoToTheCurrentFolder) {
  TempDir current, data;
  data.Write("SHIPS.LOG", "installed");
  HL_Options options;
  options.dataDir = current.path;
  EMU_SetReadFallback(data.path);
  RunProgram(options, [] {
    PC_File file = -1;
    ASSERT_EQ(PC_FileCreate("SHIPS.LOG", &file), 0);
    const std::array<std::uint8_t, 3> text{'n', 'e', 'w'};
    EXPECT_TRUE(PC_FileWrite(file, text.data(), text.size()));
    PC_FileClose(file);
  });
  EMU_SetReadFallback("");
  EXPECT_EQ(current.Read("SHIPS.LOG"), "new");
  EXPECT_EQ(data.Read("SHIPS.LOG"), "installed");
}
}  // namespace
