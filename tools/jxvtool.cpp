// jxvtool: builds, inspects and converts the game's image-set files (.JXV).
//
//   jxvtool build SOURCE.txt OUT.JXV       text source -> image set
//   jxvtool source IN.JXV OUT.txt          image set -> text source
//   jxvtool png IN.JXV OUT.png [options]   image set -> contact sheet
//   jxvtool import IN.png OUT.JXV [opts]   contact sheet -> image set
//   jxvtool info IN.JXV                    header and frames
//   jxvtool palette OUT.png | --list       the 256 colours
//
// Every input is treated as untrusted: each read is bounds-checked, and any
// malformed file ends the tool with a message naming the file and exit code 1.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <png.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "gfx/palette.h"

namespace {

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kMaxFrames = 100;  // what the game's image sets hold
constexpr std::uint32_t kMaxFrameBytes = 65535;
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr std::uint32_t kMaxPngSide = 16384;
constexpr std::uint64_t kMaxSheetPixels = 1u << 24;
constexpr std::uint8_t kGutterColour = 8;  // dark grey around the cells of a sheet
constexpr std::uint8_t kLabelColour = 31;  // white frame numbers on the gutter
constexpr int kLabelBand = 7;              // rows above each row of cells when labelled
constexpr std::string_view kSheetKey = "jxvtool-sheet";

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw ToolError(message); }

// One image set: equal-sized frames of palette indices, rows of `width` bytes.
struct ImageFile {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t FrameBytes() const { return std::size_t{width} * height; }
};

// ---------------------------------------------------------------- files

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": cannot open");
  std::vector<std::uint8_t> bytes;
  std::array<char, 65536> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > kMaxFileBytes) Fail(path + ": larger than any image set can be");
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  if (in.bad()) Fail(path + ": read error");
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail(path + ": cannot create");
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Fail(path + ": write error");
}

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// ---------------------------------------------------------------- .JXV

void CheckGeometry(std::uint32_t width, std::uint32_t height, std::size_t frames,
                   const std::string& where) {
  const std::uint32_t size = width * height;
  if (size == 0)
    Fail(where + ": frame size is 0 (width " + std::to_string(width) + ", height " +
         std::to_string(height) + ")");
  if (width > 65535 || height > 65535 || size > kMaxFrameBytes)
    Fail(where + ": frame size " + std::to_string(width) + " x " + std::to_string(height) +
         " exceeds 65535 bytes");
  if (frames > kMaxFrames)
    Fail(where + ": " + std::to_string(frames) + " frames, more than the " +
         std::to_string(kMaxFrames) + " an image set holds");
}

// The header's facts, read without judging them (for `info`).
struct Header {
  std::string magic;
  std::uint8_t frameCount = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

ImageFile DecodeJxv(const std::vector<std::uint8_t>& b, const std::string& name) {
  if (b.size() < kHeaderBytes)
    Fail(name + ": only " + std::to_string(b.size()) + " bytes, shorter than the 1024-byte header");
  if (b[0] != 'J' || b[1] != 'X' || b[2] != 'V')
    Fail(name + ": not an image set (magic is not JXV)");
  ImageFile img;
  const std::size_t count = b[5];
  img.width = Get16(b, 6);
  img.height = Get16(b, 8);
  CheckGeometry(img.width, img.height, count, name);
  const std::size_t frameBytes = img.FrameBytes();
  const std::size_t complete = (b.size() - kHeaderBytes) / frameBytes;
  if (complete < count)
    Fail(name + ": cut short, holds " + std::to_string(complete) + " complete frames of the " +
         std::to_string(count) + " its header declares");
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = b.begin() + static_cast<std::ptrdiff_t>(kHeaderBytes + i * frameBytes);
    img.frames.emplace_back(first, first + static_cast<std::ptrdiff_t>(frameBytes));
  }
  return img;
}

// The header is magic, two zero bytes, count, width, height, then zeros.
std::vector<std::uint8_t> EncodeJxv(const ImageFile& img) {
  CheckGeometry(img.width, img.height, img.frames.size(), "image set");
  std::vector<std::uint8_t> b(kHeaderBytes, 0);
  b[0] = 'J';
  b[1] = 'X';
  b[2] = 'V';
  b[5] = static_cast<std::uint8_t>(img.frames.size());
  b[6] = static_cast<std::uint8_t>(img.width & 0xFF);
  b[7] = static_cast<std::uint8_t>(img.width >> 8);
  b[8] = static_cast<std::uint8_t>(img.height & 0xFF);
  b[9] = static_cast<std::uint8_t>(img.height >> 8);
  for (const auto& f : img.frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

ImageFile LoadJxv(const std::string& path) { return DecodeJxv(ReadBytes(path), path); }

// ---------------------------------------------------------------- text source
//
// A source is a list of lines:
//   # comment                      (only outside frame rows)
//   size W H                       frame width and height, once, first
//   colour C N                     character C (printable, not blank) stands for index N
//   frame K                        followed by exactly H rows of exactly W characters
//   frame K copy J XY XY ...       frame J again, with each character X replaced by Y
// Frames are numbered from 0 in order.

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::uint32_t> ParseNumber(std::string_view s, std::uint32_t max) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value > max) return std::nullopt;
  return value;
}

bool IsSourceChar(char c) { return c > ' ' && c < 127; }

class SourceParser {
 public:
  SourceParser(std::string_view text, std::string name) : name_(std::move(name)) {
    // A line end closes a line; it does not open an empty one after it.
    std::size_t start = 0;
    while (start < text.size() || lines_.empty()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.emplace_back(line);
      if (end == text.size()) break;
      start = end + 1;
    }
  }

  ImageFile Parse() {
    while (next_ < lines_.size()) {
      const std::size_t lineNo = next_;
      const std::string& line = lines_[next_++];
      for (char c : line)
        if (c != '\t' &&
            (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > 126))
          Error(lineNo, "character outside printable ASCII");
      const auto words = SplitWords(line);
      if (words.empty() || words[0][0] == '#') continue;
      if (words[0] == "size")
        ParseSize(lineNo, words);
      else if (words[0] == "colour")
        ParseColour(lineNo, words);
      else if (words[0] == "frame")
        ParseFrame(lineNo, words);
      else
        Error(lineNo, "unknown keyword '" + words[0] + "' (size, colour, frame or #)");
    }
    if (!haveSize_) Error(lines_.size() - 1, "no 'size' line");
    if (img_.frames.empty()) Error(lines_.size() - 1, "no frames");
    return img_;
  }

 private:
  [[noreturn]] void Error(std::size_t lineNo, const std::string& what) const {
    Fail(name_ + ":" + std::to_string(lineNo + 1) + ": " + what);
  }

  void ParseSize(std::size_t lineNo, const std::vector<std::string>& w) {
    if (haveSize_) Error(lineNo, "a second 'size' line");
    if (w.size() != 3) Error(lineNo, "expected 'size WIDTH HEIGHT'");
    const auto width = ParseNumber(w[1], 65535);
    const auto height = ParseNumber(w[2], 65535);
    if (!width || !height || *width == 0 || *height == 0 || *width * *height > kMaxFrameBytes)
      Error(lineNo, "size must be two numbers from 1 up, whose product is at most 65535");
    img_.width = static_cast<std::uint16_t>(*width);
    img_.height = static_cast<std::uint16_t>(*height);
    haveSize_ = true;
  }

  void ParseColour(std::size_t lineNo, const std::vector<std::string>& w) {
    if (w.size() != 3 || w[1].size() != 1) Error(lineNo, "expected 'colour CHARACTER INDEX'");
    const char c = w[1][0];
    const auto index = ParseNumber(w[2], 255);
    if (!index) Error(lineNo, "colour index must be a number from 0 to 255");
    if (legend_.count(c) != 0) Error(lineNo, std::string("character '") + c + "' defined twice");
    legend_[c] = static_cast<std::uint8_t>(*index);
  }

  void ParseFrame(std::size_t lineNo, const std::vector<std::string>& w) {
    if (!haveSize_) Error(lineNo, "'frame' before 'size'");
    if (w.size() < 2) Error(lineNo, "expected 'frame NUMBER'");
    const auto number = ParseNumber(w[1], 1000);
    if (!number || *number != img_.frames.size())
      Error(lineNo, "expected frame " + std::to_string(img_.frames.size()) + " next");
    if (img_.frames.size() == kMaxFrames)
      Error(lineNo, "more than " + std::to_string(kMaxFrames) + " frames");
    std::vector<std::string> rows;
    if (w.size() >= 3) {
      rows = CopiedRows(lineNo, w);
    } else {
      for (std::size_t r = 0; r < img_.height; ++r) {
        if (next_ >= lines_.size())
          Error(lineNo, "frame " + std::to_string(*number) + " ends after " + std::to_string(r) +
                            " of " + std::to_string(img_.height) + " rows");
        const std::size_t rowNo = next_;
        const std::string& row = lines_[next_++];
        if (row.size() != img_.width)
          Error(rowNo, "row of " + std::to_string(row.size()) + " characters, expected " +
                           std::to_string(img_.width));
        for (char c : row)
          if (!IsSourceChar(c)) Error(rowNo, "blank or unprintable character in a frame row");
        rows.push_back(row);
      }
    }
    std::vector<std::uint8_t> pixels;
    pixels.reserve(img_.FrameBytes());
    for (const auto& row : rows)
      for (char c : row) {
        const auto it = legend_.find(c);
        if (it == legend_.end())
          Error(lineNo,
                std::string("frame uses character '") + c + "' that no 'colour' line defines");
        pixels.push_back(it->second);
      }
    rows_.push_back(std::move(rows));
    img_.frames.push_back(std::move(pixels));
  }

  std::vector<std::string> CopiedRows(std::size_t lineNo, const std::vector<std::string>& w) {
    if (w[2] != "copy" || w.size() < 4)
      Error(lineNo, "expected 'frame NUMBER copy FRAME [XY ...]'");
    const auto source = ParseNumber(w[3], 1000);
    if (!source || *source >= rows_.size()) Error(lineNo, "copy of a frame not yet defined");
    std::array<char, 128> swap{};
    for (std::size_t c = 0; c < swap.size(); ++c) swap[c] = static_cast<char>(c);
    for (std::size_t i = 4; i < w.size(); ++i) {
      if (w[i].size() != 2) Error(lineNo, "a replacement is two characters: from, to");
      swap[static_cast<unsigned char>(w[i][0])] = w[i][1];
    }
    std::vector<std::string> rows = rows_[*source];
    for (auto& row : rows)
      for (char& c : row) c = swap[static_cast<unsigned char>(c)];
    return rows;
  }

  std::string name_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  bool haveSize_ = false;
  std::map<char, std::uint8_t> legend_;
  std::vector<std::vector<std::string>> rows_;
  ImageFile img_;
};

ImageFile LoadSource(const std::string& path) {
  const auto bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  return SourceParser(text, path).Parse();
}

// Writes a source that builds the same frames: '.' for index 0, and one
// character per other index in use, in index order.
std::string MakeSource(const ImageFile& img, const std::string& from) {
  static constexpr std::string_view kChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "#$%&*+=@!?/\\|<>^~-_:;,'\"`()[]{}";
  std::array<bool, 256> used{};
  for (const auto& f : img.frames)
    for (std::uint8_t p : f) used[p] = true;
  std::array<char, 256> symbol{};
  std::ostringstream out;
  out << "# made by jxvtool source from " << from << "\n";
  out << "size " << img.width << ' ' << img.height << "\n";
  std::size_t next = 0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) continue;
    if (i == 0) {
      symbol[i] = '.';
    } else {
      if (next == kChars.size()) Fail(from + ": uses more colours than a text source can name");
      symbol[i] = kChars[next++];
    }
    out << "colour " << symbol[i] << ' ' << i << "\n";
  }
  for (std::size_t k = 0; k < img.frames.size(); ++k) {
    out << "\nframe " << k << "\n";
    for (std::size_t r = 0; r < img.height; ++r) {
      for (std::size_t c = 0; c < img.width; ++c) out << symbol[img.frames[k][r * img.width + c]];
      out << "\n";
    }
  }
  return out.str();
}

// ---------------------------------------------------------------- colours

// What the display shows for an entry: the low six bits of each stored byte,
// widened to eight bits the way the colour converters do.
std::array<std::uint8_t, 3> Shown(std::size_t index) {
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    const unsigned v = PaletteTable[index * 3 + k] & 0x3Fu;
    rgb[k] = static_cast<std::uint8_t>(v << 2 | v >> 4);
  }
  return rgb;
}

// The palette index a paint program's colour stands for: an exact match of
// the shown colours (lowest index first), otherwise the nearest one.
std::uint8_t NearestIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto c = Shown(i);
    const long dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// ---------------------------------------------------------------- tiny digits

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

// ---------------------------------------------------------------- PNG files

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

void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

constexpr std::size_t kPngSignature = 8;

// Puts a tEXt chunk right after the IHDR chunk of an encoded PNG.
std::vector<std::uint8_t> InsertText(const std::vector<std::uint8_t>& png, std::string_view key,
                                     const std::string& text) {
  const std::size_t ihdrEnd = kPngSignature + 8 + 13 + 4;
  std::vector<std::uint8_t> chunk;
  const std::string type = "tEXt";
  std::vector<std::uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), key.begin(), key.end());
  body.push_back(0);
  body.insert(body.end(), text.begin(), text.end());
  Append32(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  Append32(chunk,
           static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  std::vector<std::uint8_t> out(png.begin(), png.begin() + ihdrEnd);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + ihdrEnd, png.end());
  return out;
}

// Finds the text of our key among the PNG's tEXt chunks, walking the chunk
// list with every length checked against the file.
std::optional<std::string> FindText(const std::vector<std::uint8_t>& png, std::string_view key) {
  std::size_t at = kPngSignature;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = Read32(png, at);
    if (length > png.size() - at - 12) return std::nullopt;
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "tEXt") {
      const auto first = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
      const std::string body(first, first + length);
      const std::size_t nul = body.find('\0');
      if (nul != std::string::npos && std::string_view(body).substr(0, nul) == key)
        return body.substr(nul + 1);
    }
    if (type == "IEND") break;
    at += 12 + length;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> EncodeIndexedPng(const Canvas<std::uint8_t>& canvas) {
  std::array<std::uint8_t, kPaletteBytes> colourMap{};
  for (std::size_t i = 0; i < 256; ++i) {
    const auto c = Shown(i);
    std::copy(c.begin(), c.end(), colourMap.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width);
  image.height = static_cast<png_uint_32>(canvas.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, canvas.pixels.data(), 0,
                                 colourMap.data()))
    Fail(std::string("PNG encoding failed: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, canvas.pixels.data(), 0,
                                 colourMap.data()))
    Fail(std::string("PNG encoding failed: ") + image.message);
  out.resize(size);
  png_image_free(&image);
  return out;
}

std::vector<std::uint8_t> EncodeRgbPng(const Canvas<std::array<std::uint8_t, 3>>& canvas) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(canvas.pixels.size() * 3);
  for (const auto& p : canvas.pixels) rgb.insert(rgb.end(), p.begin(), p.end());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width);
  image.height = static_cast<png_uint_32>(canvas.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    Fail(std::string("PNG encoding failed: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
    Fail(std::string("PNG encoding failed: ") + image.message);
  out.resize(size);
  png_image_free(&image);
  return out;
}

// Decodes any PNG into palette indices of the game. A colour-mapped PNG keeps
// each entry that shows exactly the game colour of its own index; every other
// colour becomes the nearest game colour, and pixels less than half opaque
// become 0 (transparent in the game).
Canvas<std::uint8_t> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    Fail(name + ": not a readable PNG (" + image.message + ")");
  struct Guard {
    png_image* image;
    ~Guard() { png_image_free(image); }
  } guard{&image};
  if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide ||
      image.height > kMaxPngSide || std::uint64_t{image.width} * image.height > kMaxSheetPixels)
    Fail(name + ": PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
         " pixels is outside the sizes a sheet can have");
  Canvas<std::uint8_t> canvas(image.width, image.height, 0);
  if (image.format & PNG_FORMAT_FLAG_COLORMAP) {
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    std::array<std::uint8_t, 256 * 4> colourMap{};
    if (!png_image_finish_read(&image, nullptr, canvas.pixels.data(), 0, colourMap.data()))
      Fail(name + ": PNG data is damaged (" + image.message + ")");
    std::array<std::uint8_t, 256> toGame{};
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint8_t* c = &colourMap[i * 4];
      const auto own = Shown(i);
      if (c[3] < 128)
        toGame[i] = 0;
      else if (c[0] == own[0] && c[1] == own[1] && c[2] == own[2])
        toGame[i] = static_cast<std::uint8_t>(i);
      else
        toGame[i] = NearestIndex(c[0], c[1], c[2]);
    }
    for (auto& p : canvas.pixels) p = toGame[p];
  } else {
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(std::size_t{image.width} * image.height * 4);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
      Fail(name + ": PNG data is damaged (" + image.message + ")");
    std::map<std::uint32_t, std::uint8_t> cache;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
      const std::uint8_t* c = &rgba[i * 4];
      if (c[3] < 128) continue;
      const std::uint32_t key = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
      auto it = cache.find(key);
      if (it == cache.end()) it = cache.emplace(key, NearestIndex(c[0], c[1], c[2])).first;
      canvas.pixels[i] = it->second;
    }
  }
  return canvas;
}

// ---------------------------------------------------------------- sheets

Canvas<std::uint8_t> DrawSheet(const ImageFile& img, const Layout& l) {
  const std::uint64_t w = l.UnitsWide() * l.scale, h = l.UnitsHigh() * l.scale;
  if (w > kMaxPngSide || h > kMaxPngSide || w * h > kMaxSheetPixels)
    Fail("sheet would be larger than 16384 pixels a side or 16 million pixels in all");
  Canvas<std::uint8_t> canvas(w, h, kGutterColour);
  for (std::uint32_t i = 0; i < img.frames.size(); ++i) {
    const std::uint64_t x0 = l.CellX(i), y0 = l.CellY(i);
    // Labels at half the cell scale, so that two digits fit over a 6-pixel cell.
    const std::uint64_t dot = std::max<std::uint64_t>(1, l.scale / 2);
    const std::uint64_t bandTop = (y0 - kLabelBand) * l.scale;
    if (l.labels)
      canvas.Number(x0 * l.scale, bandTop + (kLabelBand * l.scale - 5 * dot) / 2, i, dot,
                    kLabelColour);
    for (std::uint32_t r = 0; r < l.height; ++r)
      for (std::uint32_t c = 0; c < l.width; ++c)
        canvas.Fill((x0 + c) * l.scale, (y0 + r) * l.scale, l.scale, l.scale,
                    img.frames[i][std::size_t{r} * l.width + c]);
  }
  return canvas;
}

ImageFile ReadSheet(const Canvas<std::uint8_t>& canvas, const Layout& l, const std::string& name) {
  CheckGeometry(l.width, l.height, l.frames, name);
  if (l.frames == 0 || l.columns == 0 || l.scale == 0)
    Fail(name + ": layout needs frames, columns and scale of 1 or more");
  const std::uint64_t w = l.UnitsWide() * l.scale, h = l.UnitsHigh() * l.scale;
  if (w != canvas.width || h != canvas.height)
    Fail(name + ": sheet is " + std::to_string(canvas.width) + " x " +
         std::to_string(canvas.height) + " pixels, the layout (" + l.Text() + ") needs " +
         std::to_string(w) + " x " + std::to_string(h));
  ImageFile img;
  img.width = static_cast<std::uint16_t>(l.width);
  img.height = static_cast<std::uint16_t>(l.height);
  for (std::uint32_t i = 0; i < l.frames; ++i) {
    std::vector<std::uint8_t> frame;
    frame.reserve(img.FrameBytes());
    for (std::uint32_t r = 0; r < l.height; ++r)
      for (std::uint32_t c = 0; c < l.width; ++c) {
        // Each source pixel is a scale-by-scale block; its top-left pixel counts.
        const std::uint64_t x = (l.CellX(i) + c) * l.scale, y = (l.CellY(i) + r) * l.scale;
        frame.push_back(canvas.pixels[y * canvas.width + x]);
      }
    img.frames.push_back(std::move(frame));
  }
  return img;
}

// Reads "key=value" words of a layout text into l; unknown words are errors.
void ParseLayoutText(const std::string& text, Layout& l, const std::string& name) {
  for (const auto& word : SplitWords(text)) {
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    auto number = [&](std::uint32_t max) {
      const auto v = ParseNumber(value, max);
      if (!v) Fail(name + ": bad layout value '" + word + "'");
      return *v;
    };
    if (key == "size") {
      const std::size_t x = value.find('x');
      const auto w = ParseNumber(value.substr(0, x), 65535);
      const auto h =
          x == std::string::npos ? std::nullopt : ParseNumber(value.substr(x + 1), 65535);
      if (!w || !h) Fail(name + ": bad layout value '" + word + "'");
      l.width = *w;
      l.height = *h;
    } else if (key == "frames")
      l.frames = number(255);
    else if (key == "columns")
      l.columns = number(kMaxPngSide);
    else if (key == "scale")
      l.scale = number(64);
    else if (key == "labels")
      l.labels = number(1) != 0;
    else
      Fail(name + ": unknown layout word '" + word + "'");
  }
}

// ---------------------------------------------------------------- commands

struct Options {
  std::vector<std::string> files;
  std::string layout;  // "key=value ..." given on the command line
  bool list = false;
};

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--labels") {
      o.layout += " labels=1";
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--size" || a == "--frames" || a == "--columns" || a == "--scale") {
      if (i + 1 == args.size()) Fail(a + " needs a value");
      o.layout += " " + a.substr(2) + "=" + args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      Fail("unknown option " + a);
    } else {
      o.files.push_back(a);
    }
  }
  return o;
}

void NeedFiles(const Options& o, std::size_t n, const char* usage) {
  if (o.files.size() != n) Fail(std::string("usage: jxvtool ") + usage);
}

int CommandBuild(const Options& o) {
  NeedFiles(o, 2, "build SOURCE.txt OUT.JXV");
  WriteBytes(o.files[1], EncodeJxv(LoadSource(o.files[0])));
  return 0;
}

int CommandSource(const Options& o) {
  NeedFiles(o, 2, "source IN.JXV OUT.txt");
  const std::string text = MakeSource(LoadJxv(o.files[0]), o.files[0]);
  WriteBytes(o.files[1], std::vector<std::uint8_t>(text.begin(), text.end()));
  return 0;
}

int CommandPng(const Options& o) {
  NeedFiles(o, 2, "png IN.JXV OUT.png [--scale N] [--columns N] [--labels]");
  const ImageFile img = LoadJxv(o.files[0]);
  if (img.frames.empty()) Fail(o.files[0] + ": holds no frames to draw");
  Layout l;
  l.columns = static_cast<std::uint32_t>(std::min<std::size_t>(img.frames.size(), 10));
  ParseLayoutText(o.layout, l, "command line");
  l.width = img.width;
  l.height = img.height;
  l.frames = static_cast<std::uint32_t>(img.frames.size());
  if (l.columns == 0 || l.scale == 0) Fail("--columns and --scale must be 1 or more");
  WriteBytes(o.files[1], InsertText(EncodeIndexedPng(DrawSheet(img, l)), kSheetKey, l.Text()));
  return 0;
}

int CommandImport(const Options& o) {
  NeedFiles(o, 2, "import IN.png OUT.JXV [--size WxH --frames N --columns N --scale N --labels]");
  const auto bytes = ReadBytes(o.files[0]);
  Layout l;
  if (const auto text = FindText(bytes, kSheetKey))
    ParseLayoutText(*text, l, o.files[0]);
  else if (o.layout.empty())
    Fail(o.files[0] + ": the sheet carries no layout; give --size WxH and --frames N");
  ParseLayoutText(o.layout, l, "command line");
  if (l.columns == 0) l.columns = std::min<std::uint32_t>(l.frames, 10);
  const Canvas<std::uint8_t> canvas = DecodePng(bytes, o.files[0]);
  WriteBytes(o.files[1], EncodeJxv(ReadSheet(canvas, l, o.files[0])));
  return 0;
}

// Lists the colours a frame uses and the box its non-zero pixels cover.
void DescribeFrame(std::size_t k, const std::vector<std::uint8_t>& f, std::size_t width) {
  std::map<std::uint8_t, std::size_t> counts;
  std::size_t left = width, right = 0, top = f.size(), bottom = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    ++counts[f[i]];
    if (f[i] == 0) continue;
    left = std::min(left, i % width);
    right = std::max(right, i % width);
    top = std::min(top, i / width);
    bottom = std::max(bottom, i / width);
  }
  std::cout << "frame " << k << ": ";
  if (top == f.size())
    std::cout << "empty (all 0)";
  else
    std::cout << "drawn x " << left << ".." << right << ", y " << top << ".." << bottom;
  std::cout << "; colours";
  for (const auto& [colour, n] : counts) std::cout << ' ' << int{colour} << 'x' << n;
  std::cout << "\n";
}

int CommandInfo(const Options& o) {
  NeedFiles(o, 1, "info IN.JXV");
  const auto bytes = ReadBytes(o.files[0]);
  std::cout << o.files[0] << ": " << bytes.size() << " bytes\n";
  if (bytes.size() >= 10) {
    std::string magic;
    for (std::size_t i = 0; i < 3; ++i)
      magic += (bytes[i] >= ' ' && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '?';
    const std::size_t w = Get16(bytes, 6), h = Get16(bytes, 8);
    std::cout << "magic " << magic << ", frames " << int{bytes[5]} << ", width " << w << ", height "
              << h << ", frame size " << w * h << "\n";
  }
  const ImageFile img = DecodeJxv(bytes, o.files[0]);
  const std::size_t used = kHeaderBytes + img.frames.size() * img.FrameBytes();
  bool zeros = bytes[3] == 0 && bytes[4] == 0;
  for (std::size_t i = 10; i < kHeaderBytes; ++i) zeros = zeros && bytes[i] == 0;
  std::cout << "unused header bytes " << (zeros ? "all 0" : "not all 0") << "; "
            << bytes.size() - used << " bytes after the last frame\n";
  for (std::size_t k = 0; k < img.frames.size(); ++k) DescribeFrame(k, img.frames[k], img.width);
  return 0;
}

int CommandPalette(const Options& o) {
  if (o.list && o.files.empty()) {
    for (std::size_t i = 0; i < 256; ++i) {
      const auto c = Shown(i);
      std::printf("%3zu  stored %3u %3u %3u  shown #%02X%02X%02X\n", i, PaletteTable[i * 3],
                  PaletteTable[i * 3 + 1], PaletteTable[i * 3 + 2], c[0], c[1], c[2]);
    }
    return 0;
  }
  NeedFiles(o, 1, "palette OUT.png | palette --list");
  // 16 by 16 swatches, each labelled with its index in black or white,
  // whichever stands out from the colour.
  constexpr std::size_t kCellW = 36, kCellH = 22, kGap = 2;
  using Rgb = std::array<std::uint8_t, 3>;
  Canvas<Rgb> canvas(16 * (kCellW + kGap) + kGap, 16 * (kCellH + kGap) + kGap, Rgb{96, 96, 96});
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t x = kGap + (i % 16) * (kCellW + kGap), y = kGap + (i / 16) * (kCellH + kGap);
    const Rgb c = Shown(i);
    canvas.Fill(x, y, kCellW, kCellH, c);
    const int luma = (c[0] * 30 + c[1] * 59 + c[2] * 11) / 100;
    canvas.Number(x + 3, y + 6, i, 2, luma > 110 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
  }
  WriteBytes(o.files[0], EncodeRgbPng(canvas));
  return 0;
}

constexpr std::string_view kUsage =
    "usage: jxvtool COMMAND ...\n"
    "  build SOURCE.txt OUT.JXV     make an image set from a text source\n"
    "  source IN.JXV OUT.txt        write an image set as a text source\n"
    "  png IN.JXV OUT.png [--scale N] [--columns N] [--labels]\n"
    "                               draw an image set as a contact sheet\n"
    "  import IN.png OUT.JXV [--size WxH] [--frames N] [--columns N] [--scale N] [--labels]\n"
    "                               make an image set from a contact sheet\n"
    "  info IN.JXV                  print the header and what each frame holds\n"
    "  palette OUT.png              draw the 256 colours as labelled swatches\n"
    "  palette --list               print the 256 colours, stored and shown\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    const Options o = ParseOptions(args);
    if (command == "build") return CommandBuild(o);
    if (command == "source") return CommandSource(o);
    if (command == "png") return CommandPng(o);
    if (command == "import") return CommandImport(o);
    if (command == "info") return CommandInfo(o);
    if (command == "palette") return CommandPalette(o);
    std::cerr << kUsage;
    return 1;
  } catch (const ToolError& e) {
    std::cerr << "jxvtool: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "jxvtool: out of memory\n";
    return 1;
  }
}
