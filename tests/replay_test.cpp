/*
 * Tests replays at two levels: the text format, and whole runs that are recorded and played again.
 * The format tests build a text in memory with the EMU_Replay writer calls, then read it back
 * whole or spoiled in one place. The run tests record in-process through RunProgram and play the
 * file with the runner, judging by its exit status and error output. BusyMatch makes one long
 * recording that two of them share; the last test records its own short script.
 */
#include "platform/emu/replay.h"

#include <gtest/gtest.h>

#include "tests/program_run.h"
#include "tests/support.h"

namespace {
constexpr std::uint64_t kRefresh = 14368000;  // one display refresh in clock units

EMU_ReplayHeader SomeHeader() {
  EMU_ReplayHeader header = EMU_ReplayNewHeader(STARDUEL_DATA_DIR, "display", kRefresh);
  // The reset entry still gets its line: the reader wants 7 data lines, and the round trip
  // compares the empty hash too.
  header.data[2].hash.reset();  // a missing file is recorded as such
  return header;
}

// A replay of a run in one piece: header, events, checks, a match, the end.
TEST(ReplayFile, WhatTheWriterWritesTheReaderReadsBack) {
  std::string text;
  EMU_ReplayWriter writer{&text};
  const EMU_ReplayHeader header = SomeHeader();
  EMU_ReplayBegin(&writer, header);
  // Named, grey, keypad, unnamed and unnamed grey keys, a layout character.
  const EMU_Key keys[] = {{0x1E, false, 0}, {0x48, true, 0}, {0x48, false, 0},  {0x1D, true, 0},
                          {0x59, false, 0}, {0x6F, true, 0}, {0x10, false, 'a'}};
  for (const EMU_Key& key : keys) {
    EMU_ReplayAddKey(&writer, 3, true, key);
    EMU_ReplayAddKey(&writer, 3, false, key);
  }
  std::array<std::uint8_t, 64000> pixels{};
  EMU_ReplayAddFrame(&writer, 70, "{\"frame\":70}", pixels.data());
  EMU_ReplayAddEvent(&writer, {71, EMU_ScriptEvent::Kind::Clock, {}, 5});
  // The second name holds a quote and a backslash, which must survive the quoting in the match
  // line. Frame 9 is added after an event of frame 71, so a match need not follow the order of the
  // events.
  EMU_ReplayAddMatch(&writer, {9, "ACE PILOT", "Q\"\\x", "first"});
  EMU_ReplayAddEvent(&writer, {80, EMU_ScriptEvent::Kind::Quit});
  EMU_ReplayEnd(&writer, 80);

  std::string error;
  const auto replay = EMU_ReadReplay(text, &error);
  ASSERT_TRUE(replay) << error << "\n" << text;
  const EMU_ReplayHeader& read = replay->header;
  EXPECT_EQ(read.version, kReplayVersion);
  EXPECT_EQ(read.program, EMU_ReplayProgram());
  EXPECT_EQ(read.pace, "display");
  EXPECT_EQ(read.clock, kRefresh);
  EXPECT_EQ(read.date, header.date);
  EXPECT_EQ(read.date.size(), 20U) << read.date;  // 2026-01-02T03:04:05Z
  EXPECT_EQ(read.end, 80U);
  ASSERT_EQ(read.data.size(), header.data.size());
  for (std::size_t i = 0; i < read.data.size(); ++i) {
    EXPECT_EQ(read.data[i].name, header.data[i].name);
    EXPECT_EQ(read.data[i].hash, header.data[i].hash);
  }
  ASSERT_EQ(read.matches.size(), 1U);
  EXPECT_EQ(read.matches[0].frame, 9U);
  EXPECT_EQ(read.matches[0].first, "ACE PILOT");
  EXPECT_EQ(read.matches[0].second, "Q\"\\x");
  EXPECT_EQ(read.matches[0].result, "first");

  const std::vector<EMU_ScriptEvent>& events = replay->events;
  // 17 events: the clock step from the header, a down and an up for each of the 7 keys, then the
  // clock change and the quit.
  ASSERT_EQ(events.size(), 1 + 2 * std::size(keys) + 2);
  EXPECT_EQ(events[0].kind, EMU_ScriptEvent::Kind::Clock);  // the recorded step, at frame 0
  EXPECT_EQ(events[0].units, kRefresh);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    // Key i has its down at 1 + 2i and its up at 2 + 2i, after the clock event at 0; key 3 is at 7
    // and 8.
    for (const std::size_t at : {1 + 2 * i, 2 + 2 * i}) {
      EXPECT_EQ(events[at].key.make, keys[i].make) << i;
      EXPECT_EQ(events[at].key.grey, keys[i].grey) << i;
    }
    EXPECT_EQ(events[1 + 2 * i].kind, EMU_ScriptEvent::Kind::Down);
    // The layout character is compared for the down event alone.
    EXPECT_EQ(events[1 + 2 * i].key.layoutChar, keys[i].layoutChar) << i;
  }
  EXPECT_EQ(events[events.size() - 2].units, 5U);
  EXPECT_EQ(events.back().kind, EMU_ScriptEvent::Kind::Quit);

  ASSERT_EQ(replay->checks.size(), 2U);  // frame 70 has both
  EXPECT_EQ(replay->checks[0].kind, EMU_ReplayCheck::Kind::State);
  EXPECT_EQ(replay->checks[0].hash, EMU_ReplayHash("{\"frame\":70}"));
  EXPECT_EQ(replay->checks[1].kind, EMU_ReplayCheck::Kind::Picture);
  EXPECT_EQ(replay->checks[1].hash,
            HL_HashFrame(pixels.data()));  // the runner's own frame hash
}

// The reader's refusals, each naming its line where it has one.
TEST(ReplayFile, MalformedReplaysAreRefusedNamingTheLine) {
  std::string good;
  EMU_ReplayWriter writer{&good};
  EMU_ReplayBegin(&writer, SomeHeader());
  EMU_ReplayAddKey(&writer, 2, true, {0x1E, false, 0});
  EMU_ReplayEnd(&writer, 5);
  const std::size_t dataLine = good.find("# data PROJ.JXV");
  // Cuts one data line out whole, from its # through its line end, which leaves 6 of the 7.
  const std::string noData = good.substr(0, dataLine) + good.substr(good.find('\n', dataLine) + 1);
  const std::string head = "# starduel replay 1\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"# starduel replay 2\n" + good.substr(head.size()),
       "replay line 1: format version 2 is later than this program's (1)"},
      {good.substr(0, good.size() - 3), "cut short (no line end)"},
      {good.substr(0, good.find("# end")), "the replay has no end line: it was cut short"},
      {good + "7 tap A\n", "replay line 16: after the end line"},
      {noData, "the replay has 6 data lines, not 7"},
      {head + "# data WEAPONS.INI 12\n", "replay line 2: bad data line"},
      {head + "# data README 0123456789abcdef\n", "replay line 2: unknown data file 'README'"},
      {head + "# state 3 0123456789ABCDEF\n", "replay line 2: bad check line"},
      {head + "# state 3 0123456789abcdef\n# frame 2 0123456789abcdef\n",
       "replay line 3: check of frame 2 too late"},
      {head + "# match 3 \"A B\n", "replay line 2: bad match line"},
      {head + "# clock 0\n", "replay line 2: bad clock step '0'"},
      {head + "# pace fast\n", "replay line 2: bad pace 'fast'"},
      {good.substr(0, good.find("# end")) + "\x01\xff garbage\n# end 5\n",
       "replay line 15: bad frame number"},
      {"", "not a replay"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(EMU_ReadReplay(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  // The text the cases were cut from must itself be read; otherwise their refusals would prove
  // nothing about the changes.
  EXPECT_TRUE(EMU_ReadReplay(good, &error)) << error;
}

// A busy run recorded in-process (a quick match between the two computer
// pilots, at the display's pace) and the recording, once for the tests below.
struct Recording {
  std::string text;
  int status = -1;
};
const Recording& BusyMatch() {
  // A static local is set once, at the first call, so whichever test comes first pays for the run
  // and the order of the tests does not matter. The lambda reads the file into text while its
  // TempDir is still in scope.
  static const Recording recording = [] {
    Recording r;
    const TempDir dir;
    HL_Options options;
    options.dataDir = STARDUEL_DATA_DIR;
    options.events = ScriptEvents("5 tap Enter\n");
    options.frames = 1500;
    options.frameUnits = kRefresh;
    options.recordFile = dir.File("match.replay");
    PILOT_ParseComputer("both", &options.pilots);
    r.status = RunProgram(options).status;
    r.text = dir.Read("match.replay");
    return r;
  }();
  return recording;
}

TEST(ReplayRun, ARecordedMatchReplaysWithoutADifference) {
  const Recording& recorded = BusyMatch();
  // The recording stops at its limit of 1500 frames, hence this status; the replay below reaches
  // the end line and exits with 0.
  ASSERT_EQ(recorded.status, kExitStopped);
  std::string error;
  const auto replay = EMU_ReadReplay(recorded.text, &error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->header.end, 1500U);
  // One state check for each frame, plus one picture check for every kReplayPictureEvery frames,
  // rounded down.
  EXPECT_EQ(replay->checks.size(), 1500U + 1500U / kReplayPictureEvery);
  // The pilots' keys are in it (they type their names and fly), so it plays
  // without them.
  EXPECT_NE(recorded.text.find(" down LCtrl\n"), std::string::npos);
  EXPECT_NE(recorded.text.find(" down Enter\n"), std::string::npos);

  const TempDir dir;
  dir.Write("match.replay", recorded.text);
  RunnerCommand command;
  command.dataDir = STARDUEL_DATA_DIR;
  command.arguments = "--script " + dir.File("match.replay");
  command.errorsApart = true;
  const RunnerRun run = RunRunner(command);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.Read("match.replay"), recorded.text);  // only read
}

// Each way a replay cannot play or differs: its status and its message.
TEST(ReplayRun, RefusalsAndDifferencesStopWithTheirStatus) {
  const std::string& text = BusyMatch().text;
  const TempDir dir(TempDir::Contents::Data);
  std::string weapons = dir.Read("WEAPONS.INI");
  // Flipping one bit keeps the file's length, so the difference has to be found from its content.
  weapons[weapons.size() / 2] ^= 1;
  dir.Write("WEAPONS.INI", weapons);
  const TempDir files;
  files.Write("good", text);
  // One state hash in the middle changed: the run stops right there.
  const std::size_t at = text.find("\n# state 1000 ") + 1;
  std::string changed = text;
  // at is the # of the line, and "# state 1000 " is 13 characters long, so at + 14 is the second
  // digit of the hash. The new digit is valid hex, so the file still reads well and the run fails
  // at frame 1000 instead of at the start.
  changed[at + 14] = changed[at + 14] == '0' ? '1' : '0';
  files.Write("changed", changed);
  files.Write("later", "# starduel replay 9\n" + text.substr(text.find('\n') + 1));
  // The cut may fall inside a line or just after one; the reader's messages for the two cases both
  // contain "cut short".
  files.Write("cut", text.substr(0, text.size() / 2));
  // The E is written as \x45 because a hex escape takes in all hex digits that follow, and E is
  // one.
  files.Write("garbage", "# starduel replay 1\n\x7f\x45LF\x02\x01\n");
  files.Write("existing", "x");
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::string data = std::string("--data ") + STARDUEL_DATA_DIR;
  const Case cases[] = {
      {"--data " + dir.path + " --script " + files.File("good"), 5,
       "the replay cannot play: the data file WEAPONS.INI differs from the recorded one"},
      {data + " --script " + files.File("changed"), 5,
       "the replay differs at frame 1000: state hash "},
      {data + " --script " + files.File("later"), 5, "format version 9 is later"},
      {data + " --script " + files.File("cut"), 5, "cut short"},
      {data + " --script " + files.File("garbage"), 5, "replay line 2: bad frame number"},
      // Another step than the recorded one changes the ticks the program sees.
      {data + " --frame-us 1000 --script " + files.File("good"), 5, "the replay differs at frame"},
      // --frames stops it earlier, as a plain script.
      {data + " --frames 600 --script " + files.File("good"), 3, ""},
      {data + " --frames 10 --record " + files.File("existing"), 4, "File exists"},
  };
  for (const Case& c : cases) {
    const RunnerRun run = RunWithArguments(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    // An empty message is found in any text, so for the --frames 600 case the status alone
    // decides.
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.args << ": " << run.errors;
  }
  // A refused recording must leave the file that was there as it was.
  EXPECT_EQ(files.Read("existing"), "x");
}

// The script's own clock and quit events are recorded beside its keys, and
// a run that the program ends replays to the same end.
TEST(ReplayRun, ARecordingKeepsTheScriptsClockAndQuit) {
  const TempDir dir;
  HL_Options options;
  options.dataDir = STARDUEL_DATA_DIR;
  options.events = ScriptEvents("0 clock 1000000\n3 tap Down\n40 clock 2000000\n60 quit\n");
  options.recordFile = dir.File("quit.replay");
  const int status = RunProgram(options).status;
  const std::string text = dir.Read("quit.replay");
  // The line ends on both sides make these match whole lines. The one tap is recorded as a down
  // and an up in the same frame.
  for (const char* line : {"\n0 clock 1000000\n", "\n3 down Down\n3 up Down\n",
                           "\n40 clock 2000000\n", "\n60 quit\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  std::string error;
  const auto replay = EMU_ReadReplay(text, &error);
  ASSERT_TRUE(replay) << error;
  // No frame limit is set in the options above, so the script's quit has to end the run.
  ASSERT_LT(replay->header.end, 1000U);  // the program ended, not a frame limit
  const RunnerRun run = RunWithArguments(std::string("--data ") + STARDUEL_DATA_DIR + " --script " +
                                         options.recordFile);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(status, 0);
}
}  // namespace
