// The data files the build makes from assets/: their headers, what their
// frames must hold for the game to look right, and the weapon table's layout
// and limits.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gfx/palette.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Frame = std::vector<std::uint8_t>;

Bytes ReadData(const std::string& name) {
  std::ifstream in(fs::path(STARDUEL_DATA_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Set {
  int width = 0, height = 0;
  std::vector<Frame> frames;
  std::uint8_t At(int frame, int x, int y) const {
    return frames[static_cast<std::size_t>(frame)][static_cast<std::size_t>(y * width + x)];
  }
};

Set LoadSet(const std::string& name) {
  const Bytes b = ReadData(name);
  Set s;
  if (b.size() < 1024) return s;
  s.width = b[6] | b[7] << 8;
  s.height = b[8] | b[9] << 8;
  const std::size_t size = static_cast<std::size_t>(s.width * s.height);
  for (std::size_t i = 0; i < b[5] && 1024 + (i + 1) * size <= b.size(); ++i)
    s.frames.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(1024 + i * size),
                          b.begin() + static_cast<std::ptrdiff_t>(1024 + (i + 1) * size));
  return s;
}

// Brightness of a palette entry as the display shows it (low six bits).
int Brightness(std::uint8_t index) {
  int sum = 0;
  for (int k = 0; k < 3; ++k) sum += PaletteTable[static_cast<std::size_t>(index * 3 + k)] & 0x3F;
  return sum;
}

// First and last rows holding a non-zero pixel; {-1, -1} when none.
std::pair<int, int> DrawnRows(const Set& s, int frame) {
  int top = -1, bottom = -1;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(frame, x, y) != 0) {
        if (top < 0) top = y;
        bottom = y;
      }
  return {top, bottom};
}

TEST(DataFiles, HeadersGiveTheDrawnSizeAndFrameCount) {
  struct Expect {
    const char* file;
    int frames, width, height;
  };
  for (const Expect& e : {Expect{"SHIPS.JXV", 5, 16, 16}, Expect{"PROJ.JXV", 26, 8, 8},
                          Expect{"SHD.JXV", 1, 24, 24}, Expect{"MEGALOGO.JXV", 1, 100, 50},
                          Expect{"FONT6X6.JXV", 52, 6, 6}, Expect{"NUM6X6.JXV", 20, 6, 6}}) {
    SCOPED_TRACE(e.file);
    const Bytes b = ReadData(e.file);
    ASSERT_EQ(b.size(), 1024u + static_cast<std::size_t>(e.frames * e.width * e.height));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "JXV");
    EXPECT_EQ(b[5], e.frames);
    EXPECT_EQ(b[6] | b[7] << 8, e.width);
    EXPECT_EQ(b[8] | b[9] << 8, e.height);
    EXPECT_EQ(b[3] | b[4], 0);
    EXPECT_TRUE(
        std::all_of(b.begin() + 10, b.begin() + 1024, [](std::uint8_t v) { return v == 0; }));
  }
}

TEST(DataFiles, ShipIsSymmetricAndLeavesTheMarkerTransparentInside) {
  const Set ships = LoadSet("SHIPS.JXV");
  ASSERT_EQ(ships.frames.size(), 5u);
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(ships.At(f, x, y), ships.At(f, 15 - x, y)) << "frame " << f << " row " << y;
  // The animation changes something from step to step.
  for (int f = 0; f < 4; ++f) EXPECT_NE(ships.frames[f], ships.frames[(f + 1) % 4]);
  // Frame 0 colours the debris: several different colours.
  std::set<std::uint8_t> colours(ships.frames[0].begin(), ships.frames[0].end());
  colours.erase(0);
  EXPECT_GE(colours.size(), 6u);
  // The marker leaves the ship visible: nothing in its middle half.
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) EXPECT_EQ(ships.At(4, x, y), 0);
  EXPECT_GT(std::count_if(ships.frames[4].begin(), ships.frames[4].end(),
                          [](std::uint8_t v) { return v != 0; }),
            8);
}

TEST(DataFiles, ShieldMaskIsAThinRingClearOfTheShip) {
  const Set shd = LoadSet("SHD.JXV");
  const Set ships = LoadSet("SHIPS.JXV");
  ASSERT_EQ(shd.frames.size(), 1u);
  ASSERT_EQ(ships.frames.size(), 5u);
  for (std::uint8_t v : shd.frames[0]) EXPECT_TRUE(v == 0 || v == 255) << int{v};
  // No ship picture has a pixel under the ring (the ship sits at 4, 4).
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (ships.At(f, x, y) != 0) {
          EXPECT_NE(shd.At(0, x + 4, y + 4), 255) << x << "," << y;
        }
  // Across the middle, in each of the four directions, the ring is 2 to 3
  // pixels thick and there is exactly one band of it.
  auto band = [&](int x0, int y0, int dx, int dy) {
    int thick = 0, bands = 0;
    bool inside = false;
    for (int x = x0, y = y0; x >= 0 && y >= 0 && x < 24 && y < 24; x += dx, y += dy) {
      const bool on = shd.At(0, x, y) == 255;
      if (on && !inside) ++bands;
      if (on) ++thick;
      inside = on;
    }
    EXPECT_EQ(bands, 1);
    return thick;
  };
  for (const auto& [x0, y0, dx, dy] : std::vector<std::array<int, 4>>{
           {11, 11, -1, 0}, {12, 12, 1, 0}, {11, 11, 0, -1}, {12, 12, 0, 1}}) {
    const int thick = band(x0, y0, dx, dy);
    EXPECT_GE(thick, 2);
    EXPECT_LE(thick, 3);
  }
}

TEST(DataFiles, ShotsAreVerticallyCentredAndBlocksFilled) {
  const Set proj = LoadSet("PROJ.JXV");
  ASSERT_EQ(proj.frames.size(), 26u);
  std::vector<int> shots = {0, 1, 10, 11, 12};
  for (int f = 14; f < 26; ++f) shots.push_back(f);
  for (int f : shots) {
    const auto [top, bottom] = DrawnRows(proj, f);
    ASSERT_GE(top, 0) << "frame " << f << " is empty";
    EXPECT_EQ(top + bottom, 7) << "frame " << f << " is not centred on rows 3 and 4";
  }
  // Hull blocks 9 down to 2 and the shield block are solid 7 by 7 faces.
  for (int f = 2; f <= 13; ++f) {
    if (f >= 10 && f <= 12) continue;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_NE(proj.At(f, x, y), 0) << "block " << f;
  }
  // The shield block is blue.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const std::uint8_t c = proj.At(13, x, y);
      EXPECT_TRUE(c >= 62 && c <= 92) << int{c};
    }
  // Frame 9, the block that remains last, is red.
  const std::uint8_t face = proj.At(9, 3, 3);
  EXPECT_TRUE(face >= 132 && face <= 164) << int{face};
}

// The committed logo source is exactly what its generator writes.
TEST(DataFiles, LogoSourceIsTheGeneratorsOutput) {
  const fs::path out = fs::path(::testing::TempDir()) / "megalogo_generated.txt";
  ASSERT_EQ(std::system(("'" + std::string(STARDUEL_LOGOGEN) + "' '" + out.string() + "'").c_str()),
            0);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string generated = read(out);
  fs::remove(out);
  EXPECT_FALSE(generated.empty());
  EXPECT_EQ(generated, read(fs::path(STARDUEL_SOURCE_DIR) / "assets" / "megalogo.txt"));
}

// Both 6 by 6 sets: glyphs inside a 5 by 5 box, every glyph different, and
// the second set the same shapes in other colours.
void CheckGlyphSets(const Set& s, int perSet) {
  ASSERT_EQ(s.frames.size(), static_cast<std::size_t>(2 * perSet));
  std::set<std::vector<bool>> shapes;
  for (int f = 0; f < 2 * perSet; ++f) {
    SCOPED_TRACE(f);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(s.At(f, 5, i), 0);
      EXPECT_EQ(s.At(f, i, 5), 0);
    }
    std::vector<bool> shape;
    for (std::uint8_t v : s.frames[static_cast<std::size_t>(f)]) shape.push_back(v != 0);
    EXPECT_NE(std::count(shape.begin(), shape.end(), true), 0);
    if (f < perSet) {
      shapes.insert(shape);
    } else {
      std::vector<bool> first;
      for (std::uint8_t v : s.frames[static_cast<std::size_t>(f - perSet)]) first.push_back(v != 0);
      EXPECT_EQ(shape, first);
    }
  }
  EXPECT_EQ(shapes.size(), static_cast<std::size_t>(perSet));
}

TEST(DataFiles, LetterSetsAreDistinctAndSetOneIsDimmer) {
  const Set font = LoadSet("FONT6X6.JXV");
  CheckGlyphSets(font, 26);
  for (int f = 0; f < 26; ++f)
    for (std::size_t i = 0; i < 36; ++i) {
      const std::uint8_t bright = font.frames[static_cast<std::size_t>(f)][i];
      const std::uint8_t dim = font.frames[static_cast<std::size_t>(f + 26)][i];
      // Clearly dimmer: at least a quarter less light in every pixel.
      if (bright != 0) {
        EXPECT_LE(Brightness(dim) * 4, Brightness(bright) * 3) << f;
      }
    }
}

TEST(DataFiles, DigitSetsAreDistinctAndSetOneHasTheAlarmColour) {
  const Set num = LoadSet("NUM6X6.JXV");
  CheckGlyphSets(num, 10);
  for (int f = 10; f < 20; ++f)
    for (std::uint8_t c : num.frames[static_cast<std::size_t>(f)])
      if (c != 0) {
        EXPECT_TRUE((c >= 132 && c <= 164) || (c >= 32 && c <= 40)) << int{c};
      }
}

// The weapon table: 60 lines ending CR LF, in the game's layout, within the
// limits the selection screen is laid out for.
TEST(DataFiles, WeaponTableFollowsLayoutAndLimits) {
  const Bytes b = ReadData("WEAPONS.INI");
  ASSERT_FALSE(b.empty());
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < b.size(); ++i) {
    ASSERT_NE(b[i], 0x1A) << "Ctrl-Z at byte " << i;
    if (b[i] == '\r') {
      ASSERT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << "CR without LF at byte " << i;
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      ASSERT_NE(b[i], '\n') << "LF without CR at byte " << i;
      line += static_cast<char>(b[i]);
    }
  }
  ASSERT_TRUE(line.empty()) << "text after the last line end";
  ASSERT_EQ(lines.size(), 60u);

  auto capitals = [](const std::string& s) {
    return !s.empty() && s.front() != ' ' && s.back() != ' ' &&
           std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); });
  };
  auto number = [](const std::string& s, int& value) {
    std::size_t used = 0;
    try {
      value = std::stoi(s, &used);
    } catch (...) {
      return false;
    }
    return used == s.size();
  };
  const Set proj = LoadSet("PROJ.JXV");
  std::set<int> images;
  int mines = 0;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE("weapon " + std::to_string(i));
    const std::string& name = lines[static_cast<std::size_t>(4 * i)];
    const std::string& description = lines[static_cast<std::size_t>(48 + i)];
    EXPECT_TRUE(capitals(name)) << name;
    EXPECT_LE(name.size(), 15u) << name;
    EXPECT_TRUE(capitals(description)) << description;
    EXPECT_LE(description.size(), 20u) << description;
    int image = 0, delay = 0, velocity = 0;
    ASSERT_TRUE(number(lines[static_cast<std::size_t>(4 * i + 1)], image));
    ASSERT_TRUE(number(lines[static_cast<std::size_t>(4 * i + 2)], delay));
    ASSERT_TRUE(number(lines[static_cast<std::size_t>(4 * i + 3)], velocity));
    // Its own shot picture: the plain shot or one of those after the
    // missile and the blocks, never the hidden laser's beam.
    EXPECT_TRUE(image == 1 || image >= 14) << "image " << image;
    EXPECT_LT(image, static_cast<int>(proj.frames.size()));
    EXPECT_TRUE(images.insert(image).second) << "image " << image << " used twice";
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 50);
    EXPECT_LE(std::abs(velocity), 20);
    if (i < 6) {
      // Not 0 either: the first player's screen searches from row 0 and
      // would open on such a row instead of its default row 6.
      EXPECT_LT(velocity, 0) << "rows 0 to 5 are the second player's alone";
    } else {
      EXPECT_GE(velocity, 0) << "rows 6 to 11 are the first player's";
    }
    if (velocity == 0) ++mines;
  }
  EXPECT_GE(mines, 1);
  // Each side's default row is a weapon that flies.
  EXPECT_NE(lines[3], "0");
  EXPECT_NE(lines[27], "0");
}

}  // namespace
