// Snapshots of a match: a load puts the PC and the program back as saved,
// however the frames since changed them; a save of another size is refused;
// and held recording lines come out as an unheld recording writes them,
// less those a load took back.
#include "platform/emu/snapshot.h"

#include <array>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/key_sources.h"
#include "platform/emu/recorder.h"
#include "platform/headless/run.h"
#include "tests/support.h"

namespace {
constexpr EMU_Key kMissileKey = EMU_NamedKey("RShift");

// What a test compares of the moment saved.
struct Moment {
  std::string stateLine;
  std::array<std::uint8_t, kScreenBytes> video{};
  std::uint64_t clock = 0;
  std::uint32_t frame = 0;
  bool missileKeyHeld = false;
};

Moment Now() {
  Moment m;
  m.frame = EMU_FramesWritten();
  m.stateLine = EMU_StateLine(m.frame, EMU_Ticks(), EMU_Display().mode);
  m.video = EMU_Display().video;
  m.clock = HL_Clock();
  m.missileKeyHeld = EMU_SourceHolds(EMU_KeySource::Keyboard, kMissileKey);
  return m;
}

void ExpectSame(const Moment& a, const Moment& b) {
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.stateLine, b.stateLine);
  EXPECT_TRUE(a.video == b.video);
  EXPECT_EQ(a.clock, b.clock);
  EXPECT_EQ(a.missileKeyHeld, b.missileKeyHeld);
}
}  // namespace

// Saved at frame 100 of a quick match with the missile's key held through
// a key source; by frame 400 the ships have moved and fired, the missile has
// flown, the stars and the generator have moved on, the key is let go: the
// load brings back frame 100 whole.
TEST(Snapshot, ALoadPutsTheMatchBackAsSaved) {
  HL_Options options;
  options.dataDir = STARDUEL_DATA_DIR;
  options.events = ScriptEvents(
      "5 tap Enter\n15 type \\n\n25 type \\n\n90 down LCtrl\n90 down W\n120 down LAlt\n"
      "150 up W\n150 down Left\n200 down X\n250 up LCtrl\n300 up X\n");
  options.frames = 1000;
  EMU_Snapshot snapshot;
  Moment saved;
  bool compared = false;
  options.onFrame = [&](std::uint32_t frame) {
    if (frame == 100) {
      EMU_SourceKey(EMU_KeySource::Keyboard, kMissileKey, true);
      ASSERT_TRUE(STATE_InMatchLoop());
      EMU_SaveSnapshot(&snapshot);
      saved = Now();
    } else if (frame == 400) {
      EMU_SourceKey(EMU_KeySource::Keyboard, kMissileKey, false);
      const Moment changed = Now();
      EXPECT_NE(changed.stateLine, saved.stateLine);
      EXPECT_FALSE(changed.video == saved.video);
      EMU_LoadSnapshot(snapshot);
      ExpectSame(Now(), saved);
      compared = true;
      EMU_Stop(0);
    }
  };
  EXPECT_EQ(RunProgram(options).status, 0);
  EXPECT_TRUE(compared);
}

// Outside the loop there are no stars nor frame buffer of a match: its save
// is of another size than one with them, and a load of it is refused whole.
TEST(Snapshot, ARecordOfAnotherSizeIsRefused) {
  std::vector<std::uint8_t> bytes;
  STATE_SaveMatch(&bytes);
  EXPECT_FALSE(STATE_InMatchLoop());
  EXPECT_NO_THROW(STATE_LoadMatch(bytes));
  bytes.push_back(0);
  EXPECT_THROW(STATE_LoadMatch(bytes), std::length_error);
  bytes.resize(bytes.size() - 2);
  EXPECT_THROW(STATE_LoadMatch(bytes), std::length_error);
  EMU_Snapshot snapshot;
  EMU_SaveSnapshot(&snapshot);
  snapshot.machine.pop_back();
  EXPECT_THROW(EMU_LoadSnapshot(snapshot), std::length_error);
}

// Lines held, some taken back by a load, released in two parts and the rest
// by the end: the text is the unheld recording's of the lines that stand.
TEST(HeldRecording, ReleasedLinesAreTheUnheldRecordingsBytes) {
  const auto clock = [](std::uint32_t frame, std::uint64_t units) {
    EMU_RecordEvent({frame, EMU_ScriptEvent::Kind::Clock, {}, units});
  };
  std::string unheld;
  EMU_ReplayWriter writer;
  writer.text = &unheld;
  EMU_RecordBegin(writer, "unlimited", 1000, "2000-01-01T00:00:00Z");
  clock(1, 11);
  clock(2, 22);
  clock(4, 44);
  EMU_RecordEnd(5);

  std::string held;
  writer.text = &held;
  EMU_RecordBegin(writer, "unlimited", 1000, "2000-01-01T00:00:00Z");
  const std::size_t header = held.size();
  EMU_RecordHold();
  EXPECT_EQ(EMU_RecordHeld(), 0U);
  EMU_Snapshot early;
  EMU_SaveSnapshot(&early);
  clock(1, 11);
  const std::uint64_t first = EMU_RecordHeld();
  EMU_Snapshot snapshot;
  EMU_SaveSnapshot(&snapshot);
  clock(3, 33);  // taken back by the load, with the last frame it wrote
  EXPECT_EQ(held.size(), header);
  EMU_LoadSnapshot(snapshot);
  EXPECT_EQ(EMU_RecordHeld(), first);
  EMU_RecordRelease(first);
  EXPECT_EQ(held, unheld.substr(0, held.size()));
  EXPECT_GT(held.size(), header);
  clock(2, 22);
  EMU_LoadSnapshot(early);  // a place before the release: no line is taken back
  EXPECT_EQ(EMU_RecordHeld(), first + std::string_view("2 clock 22\n").size());
  clock(4, 44);
  EMU_RecordEnd(5);
  EXPECT_EQ(held, unheld);
  EXPECT_FALSE(EMU_Recording());
}
