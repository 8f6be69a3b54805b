// The image-set tool: sources and sheets in and out, and its refusal of
// malformed input.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>
#include <string>
#include <vector>

#include "gfx/palette.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as empty, with no error, so a test that compares two files
// needs some other check that they were written.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that is flushed and closed at the end of the statement, so a tool
// started next reads the whole file. Binary mode keeps the bytes as given.
void WriteFile(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// exitCode is -1 when the tool did not exit by itself, for instance when a signal ended it, so a
// crash matches neither an expected 0 nor an expected 1.
struct ToolRun {
  int exitCode;
  std::string errors;
};

// Gives each test a directory named after it, so that files such as set.jxv in different tests do
// not collide.
class JxvTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("jxvtool_") + info->name());
    // Clears what a run that ended before TearDown may have left, since old output could pass for
    // new.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Passes args to the shell as they stand, so paths in it need the quotes that Q adds. Standard
  // output is dropped, and stderr.txt is overwritten by each run.
  ToolRun Run(const std::string& args) const {
    const fs::path err = Path("stderr.txt");
    const std::string command =
        std::string("'") + STARDUEL_JXVTOOL + "' " + args + " >/dev/null 2>'" + err.string() + "'";
    // std::system returns a wait status and not the exit code, hence the macros below.
    const int status = std::system(command.c_str());
    const Bytes e = ReadFile(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(e.begin(), e.end())};
  }

  // Runs the tool and expects success.
  void Ok(const std::string& args) const {
    // A fatal assertion leaves only the function it stands in: the failure is recorded, but the
    // calling test carries on after Ok returns.
    const ToolRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << args << "\n" << r.errors;
  }

  // Single quotes protect spaces and other shell characters in the path; the name itself must not
  // contain a single quote.
  std::string Q(const std::string& name) const { return "'" + Path(name).string() + "'"; }

  fs::path dir_;
};

// Two 3 by 2 frames using the ends of the index range, an entry that shows
// the same black as 0 (93), and a copied frame with a replacement.
constexpr const char* kFixture =
    "# fixture\n"
    "size 3 2\n"
    "colour . 0\n"
    "colour a 255\n"
    "colour b 93\n"
    "colour c 31\n"
    "colour d 61\n"
    "frame 0\n"
    "abc\n"
    "d.a\n"
    "\n"
    "frame 1 copy 0 ad .c\n";

// Frame 0 is its rows in order: abc gives 255, 93, 31 and d.a gives 61, 0, 255. Frame 1 starts as
// a copy; the pair "ad" turns each 255 into 61 and ".c" turns the 0 into 31, giving 61, 93, 31,
// 61, 31, 61.
const Bytes kFixtureFrames = {255, 93, 31, 61, 0, 255, 61, 93, 31, 61, 31, 61};

// An image set as the game reads it: header fields and the frame bytes.
Bytes Header(const char* magic, std::uint8_t frames, std::uint16_t w, std::uint16_t h) {
  // Fields not set here stay 0. Width and height are stored low byte first: a width of 256 gives
  // b[6] = 0 and b[7] = 1. The frame bytes, if wanted, are appended by the caller.
  Bytes b(1024, 0);
  b[0] = static_cast<std::uint8_t>(magic[0]);
  b[1] = static_cast<std::uint8_t>(magic[1]);
  b[2] = static_cast<std::uint8_t>(magic[2]);
  b[5] = frames;
  b[6] = static_cast<std::uint8_t>(w & 0xFF);
  b[7] = static_cast<std::uint8_t>(w >> 8);
  b[8] = static_cast<std::uint8_t>(h & 0xFF);
  b[9] = static_cast<std::uint8_t>(h >> 8);
  return b;
}

// Decodes a PNG to RGBA, to compare what two sheets show.
Bytes PngPixels(const fs::path& p, std::uint32_t& w, std::uint32_t& h) {
  // On failure the result is empty and w and h keep the caller's values.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
  // Set after the begin call, which fills in the file's own format; PNG_IMAGE_SIZE and the final
  // read both go by this field.
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  w = image.width;
  h = image.height;
  return rgba;
}

TEST_F(JxvTool, BuildWritesHeaderAndFramesTheSameEveryTime) {
  WriteFile(Path("fix.txt"), kFixture);
  Ok("build " + Q("fix.txt") + " " + Q("a.jxv"));
  Ok("build " + Q("fix.txt") + " " + Q("b.jxv"));
  const Bytes a = ReadFile(Path("a.jxv"));
  EXPECT_EQ(a, ReadFile(Path("b.jxv")));
  // The whole file is compared: 1024 header bytes followed by two frames of 6 bytes, 1036 in all.
  Bytes expected = Header("JXV", 2, 3, 2);
  expected.insert(expected.end(), kFixtureFrames.begin(), kFixtureFrames.end());
  EXPECT_EQ(a, expected);
}

TEST_F(JxvTool, SheetRoundTripsKeepEveryPixel) {
  WriteFile(Path("fix.txt"), kFixture);
  Ok("build " + Q("fix.txt") + " " + Q("set.jxv"));
  struct Layout {
    const char* options;
  };
  // The import below gets no layout options, so it must find the cell size, scale, columns and
  // labels from the sheet alone, in the default layout and in an enlarged one.
  for (const Layout& l : {Layout{""}, Layout{"--scale 5 --columns 1 --labels"}}) {
    SCOPED_TRACE(l.options);
    // image set -> sheet -> image set gives the same bytes...
    Ok("png " + Q("set.jxv") + " " + Q("sheet.png") + " " + l.options);
    Ok("import " + Q("sheet.png") + " " + Q("back.jxv"));
    // Indices 0 and 93 show the same black, so equal bytes need a sheet that carries the index and
    // not just the visible colour.
    EXPECT_EQ(ReadFile(Path("back.jxv")), ReadFile(Path("set.jxv")));
    // ...and sheet -> image set -> sheet gives the same pixels.
    Ok("png " + Q("back.jxv") + " " + Q("again.png") + " " + l.options);
    std::uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const Bytes first = PngPixels(Path("sheet.png"), w1, h1);
    // Two failed decodes would both be empty and compare equal, so the first must hold pixels.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(PngPixels(Path("again.png"), w2, h2), first);
    // Equal bytes do not prove an equal shape: a 2 by 6 and a 3 by 4 image have the same number of
    // pixels.
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
  }
}

TEST_F(JxvTool, SheetShowsTheDisplayedColours) {
  WriteFile(Path("fix.txt"), kFixture);
  Ok("build " + Q("fix.txt") + " " + Q("set.jxv"));
  Ok("png " + Q("set.jxv") + " " + Q("sheet.png"));
  std::uint32_t w = 0, h = 0;
  const Bytes px = PngPixels(Path("sheet.png"), w, h);
  // A failed decode leaves w at 0, so these assertions also stop the test before it indexes an
  // empty vector.
  ASSERT_EQ(w, 2u * 4 + 1);  // two cells of 3 with a one-pixel gutter
  ASSERT_EQ(h, 2u + 2);
  // Frame 0 pixel (0, 0) is index 255, stored (20, 12, 34): shown 8-bit.
  const std::uint8_t* p = &px[(1 * w + 1) * 4];
  // Six bits become eight by repeating the top two at the bottom, so that 63 reaches 255. Here 20
  // becomes 80 + 1 = 81, 12 becomes 48 and 34 becomes 136 + 2 = 138.
  EXPECT_EQ(p[0], (20 << 2) | (20 >> 4));
  EXPECT_EQ(p[1], (12 << 2) | (12 >> 4));
  EXPECT_EQ(p[2], (34 << 2) | (34 >> 4));
  // Index 93 is stored (0, 64, 64) and shows black: only the low six bits count.
  const std::uint8_t* q = &px[(1 * w + 2) * 4];
  EXPECT_EQ(q[0] | q[1] | q[2], 0);
}

TEST_F(JxvTool, ImportMapsAnRgbSheetToTheNearestColours) {
  // A sheet from a paint program: RGB, no layout chunk, one 3 by 1 frame
  // inside a one-pixel gutter. Colours: exactly entry 200 as shown, entry 61
  // slightly off, and a transparent pixel.
  const std::uint32_t w = 5, h = 3;
  Bytes rgba(w * h * 4, 0);
  // One component of a palette entry as a sheet shows it; k is 0, 1 or 2 for red, green or blue.
  // The table holds three bytes per entry, of which the low six bits count.
  auto shown = [](int index, int k) {
    const unsigned v = PaletteTable[static_cast<std::size_t>(index * 3 + k)] & 0x3Fu;
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
  };
  auto set = [&](std::uint32_t x, std::uint32_t y, int r, int g, int b, int a) {
    std::uint8_t* p = &rgba[(y * w + x) * 4];
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
    p[3] = static_cast<std::uint8_t>(a);
  };
  // The buffer starts fully transparent; this makes the gutter opaque black, leaving the pixel at
  // (3, 1) as the only transparent one.
  for (std::uint32_t i = 0; i < w * h; ++i) rgba[i * 4 + 3] = 255;
  set(1, 1, shown(200, 0), shown(200, 1), shown(200, 2), 255);
  set(2, 1, shown(61, 0) - 3, shown(61, 1) + 2, shown(61, 2) + 4, 255);
  set(3, 1, 255, 255, 255, 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(
      png_image_write_to_file(&image, Path("paint.png").c_str(), 0, rgba.data(), 0, nullptr));

  EXPECT_EQ(Run("import " + Q("paint.png") + " " + Q("x.jxv")).exitCode, 1);  // no layout known
  Ok("import " + Q("paint.png") + " " + Q("set.jxv") + " --size 3x1 --frames 1");
  Bytes expected = Header("JXV", 1, 3, 1);
  // The slightly altered colour still lands on 61. The last pixel is white but transparent, and
  // becomes index 0 rather than the entry nearest to white.
  expected.insert(expected.end(), {200, 61, 0});
  EXPECT_EQ(ReadFile(Path("set.jxv")), expected);
}

// Uses a real data file. The comparison covers the header too, so the text source must keep all
// that is needed to rebuild it.
TEST_F(JxvTool, SourceCommandWritesASourceThatBuildsTheSameSet) {
  const fs::path logo = fs::path(STARDUEL_DATA_DIR) / "MEGALOGO.JXV";
  Ok("source '" + logo.string() + "' " + Q("logo.txt"));
  Ok("build " + Q("logo.txt") + " " + Q("logo.jxv"));
  EXPECT_EQ(ReadFile(Path("logo.jxv")), ReadFile(logo));
}

TEST_F(JxvTool, InfoDescribesHeaderAndFrames) {
  WriteFile(Path("fix.txt"), kFixture);
  Ok("build " + Q("fix.txt") + " " + Q("set.jxv"));
  const std::string out = Path("info.txt").string();
  // Calls the tool directly because Run throws standard output away, and that is the text wanted
  // here.
  ASSERT_EQ(std::system((std::string("'") + STARDUEL_JXVTOOL + "' info " + Q("set.jxv") + " > '" +
                         out + "'")
                            .c_str()),
            0);
  const Bytes text = ReadFile(out);
  const std::string s(text.begin(), text.end());
  EXPECT_NE(s.find("magic JXV, frames 2, width 3, height 2, frame size 6"), std::string::npos) << s;
  EXPECT_NE(s.find("unused header bytes all 0"), std::string::npos) << s;
  // Frame 1 contains no index 0, so its drawn area is the full 3 by 2 frame.
  EXPECT_NE(s.find("frame 1: drawn x 0..2, y 0..1"), std::string::npos) << s;
}

// Every malformed input ends the tool with exit code 1 and a message that
// says what is wrong, and writes no output file.
TEST_F(JxvTool, MalformedInputFailsCleanly) {
  // message is a piece of text to be found in the tool's errors; an empty one matches any wording.
  // A command without %s runs with its own path.
  struct Case {
    const char* what;
    Bytes file;
    const char* command;  // %s stands for the input file
    const char* message;
  };
  // Appends frame data of the given length, which may deliberately disagree with the header.
  auto set = [](Bytes header, std::size_t frameBytes) {
    header.resize(header.size() + frameBytes, 7);
    return header;
  };
  auto text = [](const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); };
  Bytes shortHeader = Header("JXV", 1, 2, 2);
  shortHeader.resize(500);
  // A valid sheet of two 3 by 2 frames, made by the tool itself; the cases below cut it short or
  // ask for a layout it does not have.
  const Bytes sheet = [&] {
    WriteFile(Path("fix.txt"), kFixture);
    Ok("build " + Q("fix.txt") + " " + Q("fix.jxv"));
    Ok("png " + Q("fix.jxv") + " " + Q("fix.png"));
    return ReadFile(Path("fix.png"));
  }();
  // The closing chunk of a PNG takes 12 bytes, so dropping 30 also damages what comes before it.
  Bytes cutSheet(sheet.begin(), sheet.begin() + static_cast<std::ptrdiff_t>(sheet.size() - 30));
  // Numeric limits are tried one step past the edge: 256 by 256 is 65536, 101 frames, colour 256.
  // For the cut frames, 40 bytes at 16 per frame make 2 complete frames and 8 bytes over.
  const std::vector<Case> cases = {
      {"empty file", {}, "png %s", "shorter than the 1024-byte header"},
      {"header cut short", shortHeader, "info %s", "shorter than the 1024-byte header"},
      {"lower-case magic", set(Header("jxv", 1, 2, 2), 4), "png %s", "magic is not JXV"},
      {"frame size 0", set(Header("JXV", 1, 0, 9), 0), "png %s", "frame size is 0"},
      {"frame size 65536", set(Header("JXV", 1, 256, 256), 100), "png %s", "exceeds 65535"},
      {"more than 100 frames", set(Header("JXV", 101, 1, 1), 101), "png %s", "more than the 100"},
      {"frames cut short", set(Header("JXV", 3, 4, 4), 40), "source %s",
       "holds 2 complete frames of the 3"},
      {"no frames to draw", Header("JXV", 0, 4, 4), "png %s", "no frames"},
      {"not a PNG", text("JXV but not a picture"), "import %s --size 3x2 --frames 2",
       "not a readable PNG"},
      {"PNG cut short", cutSheet, "import %s", ""},
      {"sheet of another layout", sheet, "import %s --size 3x3", "needs"},
      {"bad layout number", sheet, "import %s --frames x", "bad layout value"},
      {"row of the wrong width", text("size 2 1\ncolour . 0\nframe 0\n...\n"), "build %s",
       ":4: row of 3 characters, expected 2"},
      {"undefined character", text("size 1 1\ncolour . 0\nframe 0\nx\n"), "build %s",
       "no 'colour' line defines"},
      {"frames out of order", text("size 1 1\ncolour . 0\nframe 1\n.\n"), "build %s",
       "expected frame 0 next"},
      {"frame missing rows", text("size 1 3\ncolour . 0\nframe 0\n.\n.\n"), "build %s",
       "ends after 2 of 3 rows"},
      {"index above 255", text("size 1 1\ncolour . 256\n"), "build %s", "from 0 to 255"},
      {"no size", text("colour . 0\n"), "build %s", "no 'size' line"},
      {"copy of a later frame", text("size 1 1\ncolour . 0\nframe 0 copy 0\n"), "build %s",
       "not yet defined"},
      {"missing file", {}, "info /nonexistent/file.jxv", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("in"), c.file);
    // Removes any output of an earlier case, which would otherwise fail the check at the end of
    // this one.
    fs::remove(Path("out"));
    std::string command = c.command;
    const std::size_t at = command.find("%s");
    if (at != std::string::npos) command.replace(at, 2, Q("in"));
    // Searching backwards from position 0 tests whether the command starts with "info", the one
    // command here that takes no output path.
    const bool writes = command.rfind("info", 0) != 0;
    if (writes) command += " " + Q("out");
    const ToolRun r = Run(command);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_NE(r.errors.find("jxvtool: "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(Path("out")));
  }
}

// Covers no command, an unknown one, a missing output path, an option without its value and an
// unknown option. Only the exit code and the presence of some message are checked, not its
// wording.
TEST_F(JxvTool, UnknownCommandOrMissingArgumentsShowUsage) {
  for (const char* args :
       {"", "frobnicate", "build onlyone", "png a b --scale", "png a b --zoom 2"}) {
    SCOPED_TRACE(args);
    const ToolRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.errors.empty());
  }
}

}  // namespace
