// logogen: draws the title logo and writes it as a jxvtool text source.
//
//   logogen OUT.txt
//
// The name is set in two lines, "STAR" over "DUEL", from chunky letters drawn
// here at half size. Each letter is doubled with edge smoothing (so diagonal
// steps become slopes), filled with a vertical colour ramp, lit along its top
// edges, darkened along its bottom edges, outlined, and given a drop shadow.
// The output depends on nothing but this file, so it is the same every run.

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 100;
constexpr int kHeight = 50;
constexpr int kGlyphW = 10;  // half-size letter cell
constexpr int kGlyphH = 10;
constexpr int kLetterGap = 3;  // full-size pixels between letters

using Glyph = std::array<std::string_view, kGlyphH>;

const std::map<char, Glyph>& Letters() {
  static const std::map<char, Glyph> letters{
      {'S',
       {".########.", "##########", "##........", "##........", "#########.", ".#########",
        "........##", "........##", "##########", ".########."}},
      {'T',
       {"##########", "##########", "....##....", "....##....", "....##....", "....##....",
        "....##....", "....##....", "....##....", "....##...."}},
      {'A',
       {"..######..", ".########.", "###....###", "##......##", "##########", "##########",
        "##......##", "##......##", "##......##", "##......##"}},
      {'R',
       {"#########.", "##########", "##......##", "##......##", "##########", "#########.",
        "##....###.", "##.....###", "##......##", "##......##"}},
      {'D',
       {"########..", "#########.", "##.....###", "##......##", "##......##", "##......##",
        "##......##", "##.....###", "#########.", "########.."}},
      {'U',
       {"##......##", "##......##", "##......##", "##......##", "##......##", "##......##",
        "##......##", "###....###", ".########.", "..######.."}},
      {'E',
       {"##########", "##########", "##........", "##........", "########..", "########..",
        "##........", "##........", "##########", "##########"}},
      {'L',
       {"##........", "##........", "##........", "##........", "##........", "##........",
        "##........", "##........", "##########", "##########"}},
  };
  return letters;
}

// Colours of one line of the name: a ramp from the top row of the letters
// to the bottom row, plus highlight, bottom edge and outline.
struct Style {
  int rampTop, rampBottom;
  std::uint8_t highlight, lowEdge, outline;
  int sideShade;  // how many ramp entries darker the right sides are
};

constexpr Style kStar{61, 36, 31, 34, 137, 4};
constexpr Style kDuel{92, 68, 31, 64, 63, 5};
constexpr std::uint8_t kShadow = 202;

using Mask = std::vector<std::vector<bool>>;

// Doubles a picture with the Scale2x rule: each pixel becomes four, and a
// corner takes the colour of its two outer neighbours when they agree.
Mask Scale2x(const Mask& in) {
  const int h = static_cast<int>(in.size()), w = static_cast<int>(in[0].size());
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && in[y][x]; };
  Mask out(h * 2, std::vector<bool>(w * 2, false));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y),
                 d = at(x, y + 1);
      bool e0 = p, e1 = p, e2 = p, e3 = p;
      if (a != d && c != b) {
        e0 = (c == a) ? c : p;
        e1 = (a == b) ? b : p;
        e2 = (c == d) ? c : p;
        e3 = (d == b) ? b : p;
      }
      out[2 * y][2 * x] = e0;
      out[2 * y][2 * x + 1] = e1;
      out[2 * y + 1][2 * x] = e2;
      out[2 * y + 1][2 * x + 1] = e3;
    }
  return out;
}

Mask WordMask(std::string_view word) {
  const int w = static_cast<int>(word.size()) * (kGlyphW * 2 + kLetterGap) - kLetterGap;
  Mask mask(kGlyphH * 2, std::vector<bool>(w, false));
  int left = 0;
  for (char ch : word) {
    const Glyph& g = Letters().at(ch);
    Mask half(kGlyphH, std::vector<bool>(kGlyphW, false));
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x) half[y][x] = g[y][x] == '#';
    const Mask full = Scale2x(half);
    for (int y = 0; y < kGlyphH * 2; ++y)
      for (int x = 0; x < kGlyphW * 2; ++x)
        if (full[y][x]) mask[y][left + x] = true;
    left += kGlyphW * 2 + kLetterGap;
  }
  return mask;
}

using Picture = std::array<std::array<std::uint8_t, kWidth>, kHeight>;

bool Filled(const Mask& m, int x, int y) {
  return y >= 0 && x >= 0 && y < static_cast<int>(m.size()) && x < static_cast<int>(m[0].size()) &&
         m[y][x];
}

// Draws a word with its letters' top-left corner at (left, top): shadow
// first, then outline, then the letters themselves.
void DrawWord(Picture& pic, std::string_view word, int left, int top, const Style& s) {
  const Mask m = WordMask(word);
  const int h = static_cast<int>(m.size()), w = static_cast<int>(m[0].size());
  auto put = [&pic](int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) pic[y][x] = c;
  };
  auto nearLetter = [&m](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Filled(m, x + dx, y + dy)) return true;
    return false;
  };
  for (int y = -1; y <= h; ++y)
    for (int x = -1; x <= w; ++x)
      if (nearLetter(x - 2, y - 2)) put(left + x, top + y, kShadow);
  for (int y = -1; y <= h; ++y)
    for (int x = -1; x <= w; ++x)
      if (nearLetter(x, y) && !Filled(m, x, y)) put(left + x, top + y, s.outline);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!m[y][x]) continue;
      // Light falls from the top left: top edges are lit (except where the
      // edge turns down to the right), bottom edges and right sides darkened.
      const int step = (s.rampBottom - s.rampTop) * y / (h - 1);
      std::uint8_t c = static_cast<std::uint8_t>(s.rampTop + step);
      if (!Filled(m, x, y - 1) && Filled(m, x + 1, y))
        c = s.highlight;
      else if (!Filled(m, x, y + 1))
        c = s.lowEdge;
      else if (!Filled(m, x + 1, y))
        c = static_cast<std::uint8_t>(c - s.sideShade);
      put(left + x, top + y, c);
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: logogen OUT.txt\n";
    return 1;
  }
  Picture pic{};
  const int wordW = 4 * (kGlyphW * 2 + kLetterGap) - kLetterGap;
  const int left = (kWidth - wordW - 2) / 2;  // centred with the shadow
  DrawWord(pic, "STAR", left, 2, kStar);
  DrawWord(pic, "DUEL", left, 26, kDuel);

  // One character per colour, in the order the colours first appear.
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::map<std::uint8_t, char> symbol{{0, '.'}};
  std::string legend;
  for (const auto& row : pic)
    for (std::uint8_t c : row)
      if (symbol.count(c) == 0) {
        if (symbol.size() > kChars.size()) {
          std::cerr << "logogen: too many colours\n";
          return 1;
        }
        symbol[c] = kChars[symbol.size() - 1];
      }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "# MEGALOGO.JXV: the title logo, 100 by 50, colour 0 transparent.\n"
      << "# Made by logogen (tools/logogen.cpp): change the generator and run\n"
      << "# `logogen assets/megalogo.txt`; a test keeps this file and the generator\n"
      << "# in step.\n"
      << "size " << kWidth << ' ' << kHeight << "\n";
  for (const auto& [colour, ch] : symbol) out << "colour " << ch << ' ' << int{colour} << "\n";
  out << "frame 0\n";
  for (const auto& row : pic) {
    for (std::uint8_t c : row) out << symbol[c];
    out << "\n";
  }
  out.close();
  if (!out) {
    std::cerr << "logogen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
