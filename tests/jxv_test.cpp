/*
 * Checks the image-set loader and the two blitters inside the headless machine. The loader tests
 * write a file to a temporary directory, run JXV_Load through RunProgram, and compare the result
 * code, the log text, the frames and the free memory with what is expected. Most of them go
 * through Load, which gathers all of this in a Loaded. The blitter tests draw on the emulated
 * screen and count the pixels of a colour in FrameBuffer.
 */
#include "gfx/jxv.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "files/log.h"
#include "gfx/sprite.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "tests/support.h"

namespace {
struct Loaded {
  // Starts at -1, which no test expects, so a run that stops before the loader returns cannot pass
  // as a success.
  int result = -1;
  ImageSet set;
  std::string log;
  std::vector<std::string> frames;  // the bytes of each loaded frame
  std::uint32_t leftAfterFree = 0;
  std::uint32_t budget = 0;
};

// Loads file bytes (or a missing file when bytes is null) in a fresh machine.
Loaded Load(const std::string* bytes, std::uint32_t memory = HL_DefaultMemory()) {
  TempDir dir;
  if (bytes != nullptr) dir.Write("TEST.JXV", *bytes);
  Loaded out;
  HL_Options options;
  options.dataDir = dir.path;
  options.memory = memory;
  RunProgram(options, [&] {
    // Taken before anything is loaded, so that equality with leftAfterFree shows JXV_Free gave
    // back all the frames took.
    out.budget = PC_MemFree();
    LOG_Open("SHIPS.LOG");
    out.result = JXV_Load("TEST.JXV", out.set);
    const std::uint32_t size = std::uint32_t{out.set.width} * out.set.height;
    // Goes through the whole capacity, not the declared count, so frames holds just what was
    // really loaded. Asking for a 1 by 1 picture keeps the size check from turning down a loaded
    // frame.
    for (std::uint16_t i = 0; i < kImageSetCapacity; ++i) {
      if (const std::uint8_t* f = JXV_Frame(out.set, i, 1, 1)) {
        // Copied, because JXV_Free releases the set's frames before the caller sees them.
        out.frames.emplace_back(reinterpret_cast<const char*>(f), size);
      }
    }
    JXV_Free(out.set);
    out.leftAfterFree = PC_MemFree();
    LOG_Close();
  });
  out.log = dir.Read("SHIPS.LOG");
  return out;
}

// Values count up from first and wrap at 256: Bytes(256, 1) is 1 to 255 and then 0. Frames with
// different starts differ in every byte, so a read from a wrong offset shows.
std::string Bytes(std::size_t n, std::uint8_t first) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
  return s;
}

TEST(JxvLoad, ReadsFramesFromTheirOffsetsAndLogsOk) {
  // Frames are 256 bytes each and the second starts at 1280, so the first starts at 1024. The four
  // bytes of "tail" must not become a fourth frame.
  const std::string file =
      MakeJxv("JXV", 3, 16, 16, Bytes(256, 0) + Bytes(256, 1) + Bytes(256, 2) + "tail");
  const Loaded l = Load(&file);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.log, "JXV_LOAD (TEST.JXV) : ok\r\n");
  ASSERT_EQ(l.frames.size(), 3U);
  EXPECT_EQ(l.frames[0], Bytes(256, 0));
  EXPECT_EQ(l.frames[1], Bytes(256, 1));  // from offset 1280
  EXPECT_EQ(l.frames[2], Bytes(256, 2));  // from offset 1536
  EXPECT_EQ(l.leftAfterFree, l.budget);   // every frame released
}

struct LoadCase {
  const char* name;
  std::string file;
  int result;
  std::size_t frames;
};

TEST(JxvLoad, ResultsAndFramesOfOddFiles) {
  // A wrong magic gives 255, while a file that merely ends early still gives 0 and keeps its whole
  // frames: 64 * 2 + 10 bytes hold two frames of 64, and the last 10 are dropped. A frame of 256
  // by 256 is 65536 bytes, one more than 16 bits can hold, and is not loaded.
  const LoadCase cases[] = {
      {"no frames", MakeJxv("JXV", 0, 8, 8, ""), 0, 0},
      {"lower-case magic", MakeJxv("jxv", 1, 8, 8, std::string(64, 1)), 255, 0},
      {"other magic", MakeJxv("JXW", 1, 8, 8, std::string(64, 1)), 255, 0},
      {"empty file", "", 255, 0},
      {"header cut short", MakeJxv("JXV", 1, 8, 8, "").substr(0, 500), 0, 0},
      {"more than 100 frames", MakeJxv("JXV", 150, 1, 1, std::string(150, 7)), 0, 100},
      {"zero-sized frames", MakeJxv("JXV", 5, 0, 16, ""), 0, 0},
      {"frame size of 65536", MakeJxv("JXV", 1, 256, 256, std::string(65536, 1)), 0, 0},
      {"frames cut short", MakeJxv("JXV", 4, 8, 8, std::string(64 * 2 + 10, 1)), 0, 2},
  };
  for (const LoadCase& c : cases) {
    const Loaded l = Load(&c.file);
    EXPECT_EQ(l.result, c.result) << c.name;
    EXPECT_EQ(l.frames.size(), c.frames) << c.name;
    // The log says ok even where the result is 255, so it does not tell whether the contents were
    // accepted.
    EXPECT_EQ(l.log, "JXV_LOAD (TEST.JXV) : ok\r\n") << c.name;
    EXPECT_EQ(l.leftAfterFree, l.budget) << c.name;
  }
}

TEST(JxvLoad, AMissingFileLogsErrorAndLeavesTheSet) {
  const Loaded l = Load(nullptr);
  EXPECT_EQ(l.result, 2);  // file not found
  EXPECT_EQ(l.log, "JXV_LOAD (TEST.JXV) : error;\r\n");
  EXPECT_EQ(l.set.frameCount, 0);
  EXPECT_TRUE(l.frames.empty());
}

TEST(JxvLoad, RunningOutOfMemoryStopsWithItsTwoLines) {
  TempDir dir;
  dir.Write("SHD.JXV", MakeJxv("JXV", 2, 24, 24, std::string(2 * 576, 1)));
  HL_Options options;
  options.dataDir = dir.path;
  options.memory = 64000 + 576 + 320;  // the frame buffer, one frame, then 320 bytes
  const ProgramRun run = RunProgram(options, [] {
    LOG_Open("SHIPS.LOG");
    VGA_Init();
    ImageSet set;
    JXV_Load("SHD.JXV", set);
    // Reached only if JXV_Load comes back; running out of memory has to end the program inside the
    // call.
    ADD_FAILURE() << "the loader returned";
  });
  EXPECT_EQ(run.console, "JXV_Load : not enough memory (576/320 needed/free)\n  file:SHD.JXV\n");
  EXPECT_EQ(run.status, 1);
  // The ok line comes before the error line, so a logged ok does not mean that all frames fitted.
  EXPECT_EQ(dir.Read("SHIPS.LOG"), "VGA_INIT : ok\r\nJXV_LOAD (SHD.JXV) : ok\r\nerror\r\n");
  // A frame that needs exactly the free memory still loads.
  options.memory = 64000 + 2 * 576;
  const auto loadAll = [] {
    VGA_Init();
    ImageSet set;
    EXPECT_EQ(JXV_Load("SHD.JXV", set), 0);
    EXPECT_EQ(PC_MemFree(), 0U);
  };
  EXPECT_EQ(RunProgram(options, loadAll).status, 0);
}

TEST(JxvFrame, GivesOnlyPicturesTheSetHolds) {
  ImageSet set;
  std::array<std::uint8_t, 64> pixels{};
  set.width = set.height = 8;
  set.frameCount = 3;
  // Both entries point at the same local array, so this set must not be passed to JXV_Free.
  set.frames[0] = set.frames[1] = pixels.data();
  set.loaded = 2;
  EXPECT_EQ(JXV_Frame(set, 1, 8, 8), pixels.data());
  EXPECT_EQ(JXV_Frame(set, 2, 8, 8), nullptr);  // declared, never loaded
  EXPECT_EQ(JXV_Frame(set, 255, 8, 8), nullptr);
  EXPECT_EQ(JXV_Frame(set, 0, 16, 16), nullptr);  // would read past the frame
  EXPECT_EQ(JXV_Frame(ImageSet{}, 0, 1, 1), nullptr);
}

int Count(std::uint8_t colour) {
  return static_cast<int>(std::count(FrameBuffer, FrameBuffer + kScreenBytes, colour));
}

TEST(Blits, OpaqueCopiesEveryByteAndSpriteSkipsColourZero) {
  RunProgram({}, [] {
    VGA_Init();
    std::array<std::uint8_t, 6 * 6> glyph{};
    glyph[0] = 9;
    glyph[35] = 255;
    // The corners are inclusive, so this paints all 64000 pixels and leaves no zeros to disturb
    // the later counts.
    VGA_FillRect(0, 0, 319, 199, 4);
    SPR_PutSprite(0, 0, glyph.data(), 6, 6);
    EXPECT_EQ(FrameBuffer[0], 9);
    // Glyph byte 35 is row 5, column 5 of a 6 by 6 picture, since 5 * 6 + 5 = 35. A screen row is
    // 320 bytes, whatever the glyph's width.
    EXPECT_EQ(FrameBuffer[5 * 320 + 5], 255);
    EXPECT_EQ(Count(4), 64000 - 2);
    const std::array<std::uint8_t, 36> blank{};
    SPR_PutSprite(100, 100, blank.data(), 6, 6);
    EXPECT_EQ(Count(4), 64000 - 2);
    SPR_PutBlock(100, 100, blank.data(), 6, 6);
    EXPECT_EQ(Count(0), 36);
    SPR_PutBlock(0, 0, nullptr, 6, 6);  // a missing picture draws nothing
    EXPECT_EQ(FrameBuffer[0], 9);
  });
}

TEST(Blits, ClipAtEveryEdge) {
  struct Case {
    int x, y;
    // Pixels left on the screen: x = -4 leaves 4 of 8 columns, so 4 * 8 = 32; y = 197 leaves rows
    // 197 to 199, so 3 * 8 = 24.
    int pixels;
  };
  // An 8 by 8 block of colour 3 placed across each edge and corner.
  const Case cases[] = {{-4, 50, 32}, {316, 50, 32},       {50, -5, 24},  {50, 197, 24},
                        {-7, -7, 1},  {319, 199, 1},       {320, 0, 0},   {-8, 0, 0},
                        {0, 200, 0},  {-32768, -32768, 0}, {312, 192, 64}};
  std::array<std::uint8_t, 64> block{};
  // No byte is 0, so the sprite has nothing to skip and must paint as many pixels as the block.
  block.fill(3);
  RunProgram({}, [&] {
    VGA_Init();
    for (const Case& c : cases) {
      // Without clearing before each draw, pixels from the previous one would be counted again.
      SPR_Clear();
      SPR_PutBlock(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), block.data(), 8,
                   8);
      EXPECT_EQ(Count(3), c.pixels) << c.x << "," << c.y;
      SPR_Clear();
      SPR_PutSprite(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), block.data(), 8,
                    8);
      EXPECT_EQ(Count(3), c.pixels) << c.x << "," << c.y;
    }
  });
}
}  // namespace
