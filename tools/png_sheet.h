// Contact sheets: the frames of an image set drawn as a PNG picture of cells
// on a grey gutter, optionally numbered, with the layout kept in a text chunk
// so that the picture can be read back into an image set; and the game's
// colours as the display shows them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/jxv_codec.h"

constexpr std::uint32_t kMaxPngSide = 16384;
constexpr std::uint64_t kMaxSheetPixels = 1u << 24;
constexpr int kLabelBand = 7;  // rows above each row of cells when labelled
constexpr std::string_view kSheetKey = "jxvtool-sheet";

// What the display shows for an entry: the low six bits of each stored byte,
// widened to eight bits the way the colour converters do.
std::array<std::uint8_t, 3> Shown(std::size_t index);

// 3 by 5 digits for frame and colour numbers; bit 2 is the left column.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 3, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

// A picture of palette indices (or of RGB triples, for the palette swatch).
template <typename Pixel>
struct Canvas {
  std::size_t width = 0, height = 0;
  std::vector<Pixel> pixels;
  Canvas(std::size_t w, std::size_t h, Pixel fill) : width(w), height(h), pixels(w * h, fill) {}
  void Fill(std::size_t x, std::size_t y, std::size_t w, std::size_t h, Pixel p) {
    for (std::size_t r = y; r < std::min(y + h, height); ++r)
      for (std::size_t c = x; c < std::min(x + w, width); ++c) pixels[r * width + c] = p;
  }
  // Draws a number with its top-left corner at (x, y), each dot `dot` pixels.
  void Number(std::size_t x, std::size_t y, std::size_t value, std::size_t dot, Pixel p) {
    const std::string text = std::to_string(value);
    for (char ch : text) {
      const auto& glyph = kDigits[static_cast<std::size_t>(ch - '0')];
      for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 3; ++c)
          if (glyph[r] >> (2 - c) & 1) Fill(x + c * dot, y + r * dot, dot, dot, p);
      x += 4 * dot;
    }
  }
};

// A sheet's layout, kept in a text chunk of the PNG so that `import` can
// read back what `png` wrote.
struct Layout {
  std::uint32_t width = 0, height = 0, frames = 0, columns = 0, scale = 1;
  bool labels = false;

  std::uint32_t Rows() const { return (frames + columns - 1) / columns; }
  std::uint32_t Band() const { return labels ? kLabelBand : 0; }
  // Sheet size in cell pixels, before scaling.
  std::uint64_t UnitsWide() const { return std::uint64_t{columns} * (width + 1) + 1; }
  std::uint64_t UnitsHigh() const { return std::uint64_t{Rows()} * (height + 1 + Band()) + 1; }
  std::uint64_t CellX(std::uint32_t i) const {
    return 1 + std::uint64_t{i % columns} * (width + 1);
  }
  std::uint64_t CellY(std::uint32_t i) const {
    return 1 + Band() + std::uint64_t{i / columns} * (height + 1 + Band());
  }
  std::string Text() const {
    return "size=" + std::to_string(width) + "x" + std::to_string(height) +
           " frames=" + std::to_string(frames) + " columns=" + std::to_string(columns) +
           " scale=" + std::to_string(scale) + " labels=" + (labels ? "1" : "0");
  }
};

// Puts a tEXt chunk right after the IHDR chunk of an encoded PNG.
std::vector<std::uint8_t> InsertText(const std::vector<std::uint8_t>& png, std::string_view key,
                                     const std::string& text);
// Finds the text of our key among the PNG's tEXt chunks, walking the chunk
// list with every length checked against the file.
std::optional<std::string> FindText(const std::vector<std::uint8_t>& png, std::string_view key);

// Encodings with the game's 256 colours as the colour map, and in RGB.
std::vector<std::uint8_t> EncodeIndexedPng(const Canvas<std::uint8_t>& canvas);
std::vector<std::uint8_t> EncodeRgbPng(const Canvas<std::array<std::uint8_t, 3>>& canvas);
// Decodes any PNG into palette indices of the game. A colour-mapped PNG keeps
// each entry that shows exactly the game colour of its own index; every other
// colour becomes the nearest game colour, and pixels less than half opaque
// become 0 (transparent in the game).
Canvas<std::uint8_t> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name);

// Fails when the sheet would be larger than a PNG of the tools can be.
Canvas<std::uint8_t> DrawSheet(const ImageFile& img, const Layout& l);
// Fails unless the canvas has exactly the size of the layout.
ImageFile ReadSheet(const Canvas<std::uint8_t>& canvas, const Layout& l, const std::string& name);
// Reads "key=value" words of a layout text into l; unknown words are errors.
void ParseLayoutText(const std::string& text, Layout& l, const std::string& name);
