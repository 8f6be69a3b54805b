// The text source of an image set: a parser that names the line of every
// fault, and the writer of a source from frames.
#include "tools/jxv_source.h"

#include <array>
#include <charconv>
#include <map>
#include <sstream>

// Blanks and tabs separate words in any number, and no word is ever empty, so callers may read the
// first character of each. A blank line gives an empty list.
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

// The whole string must be digits: a sign, a leading blank, an empty string or a tail as in "12x"
// gives no value, and neither does a number over `max` or too large for 32 bits.
std::optional<std::uint32_t> ParseNumber(std::string_view s, std::uint32_t max) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value > max) return std::nullopt;
  return value;
}

namespace {
bool IsSourceChar(char c) { return c > ' ' && c < 127; }

// Works in two stages: the constructor cuts the text into lines, then Parse walks them with next_
// and hands each statement to its own method. ParseFrame moves next_ on over the pixel rows it
// reads, so Parse resumes after them. Every fault goes through Error and ends the parse by an
// exception.
class SourceParser {
 public:
  SourceParser(std::string_view text, std::string name) : name_(std::move(name)) {
    // A line end closes a line; it does not open an empty one after it.
    std::size_t start = 0;
    // The second condition gives an empty text one empty line, so that `lines_.size() - 1` in
    // Parse is a valid line number. "a\n" gives one line, not two.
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
      // Comment lines are checked too, but pixel rows never come here; ParseFrame applies its own,
      // stricter test to them, which refuses blanks and tabs.
      for (char c : line)
        if (c != '\t' &&
            (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > 126))
          Error(lineNo, "character outside printable ASCII");
      const auto words = SplitWords(line);
      // A # opens a comment only where a statement could stand. Inside a frame it is an ordinary
      // pixel character.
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
  // Lines are counted from 0 inside the parser and from 1 in messages.
  [[noreturn]] void Error(std::size_t lineNo, const std::string& what) const {
    Fail(name_ + ":" + std::to_string(lineNo + 1) + ": " + what);
  }

  void ParseSize(std::size_t lineNo, const std::vector<std::string>& w) {
    if (haveSize_) Error(lineNo, "a second 'size' line");
    if (w.size() != 3) Error(lineNo, "expected 'size WIDTH HEIGHT'");
    const auto width = ParseNumber(w[1], 65535);
    const auto height = ParseNumber(w[2], 65535);
    // The tests for a missing number come first, as the later ones dereference it. 255 x 257 =
    // 65535 just passes; 256 x 256 = 65536 does not.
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
    // A character has one meaning for the whole file, though several characters may share an
    // index.
    if (legend_.count(c) != 0) Error(lineNo, std::string("character '") + c + "' defined twice");
    legend_[c] = static_cast<std::uint8_t>(*index);
  }

  void ParseFrame(std::size_t lineNo, const std::vector<std::string>& w) {
    if (!haveSize_) Error(lineNo, "'frame' before 'size'");
    if (w.size() < 2) Error(lineNo, "expected 'frame NUMBER'");
    const auto number = ParseNumber(w[1], 1000);
    // Frames must be numbered 0, 1, 2 and so on without gaps, so the count so far is the only
    // number accepted.
    if (!number || *number != img_.frames.size())
      Error(lineNo, "expected frame " + std::to_string(img_.frames.size()) + " next");
    if (img_.frames.size() == kMaxFrames)
      Error(lineNo, "more than " + std::to_string(kMaxFrames) + " frames");
    std::vector<std::string> rows;
    if (w.size() >= 3) {
      rows = CopiedRows(lineNo, w);
    } else {
      // Takes exactly `height` lines straight from lines_, so no comment or blank line may stand
      // between the rows.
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
        // The legend is consulted now, so a colour must be defined above the first frame that uses
        // it. This also covers characters brought in by a copy's replacements.
        const auto it = legend_.find(c);
        if (it == legend_.end())
          Error(lineNo,
                std::string("frame uses character '") + c + "' that no 'colour' line defines");
        pixels.push_back(it->second);
      }
    // Kept as characters next to the pixels, under the same frame number, because later copies
    // replace characters and not colour indices.
    rows_.push_back(std::move(rows));
    img_.frames.push_back(std::move(pixels));
  }

  std::vector<std::string> CopiedRows(std::size_t lineNo, const std::vector<std::string>& w) {
    if (w[2] != "copy" || w.size() < 4)
      Error(lineNo, "expected 'frame NUMBER copy FRAME [XY ...]'");
    const auto source = ParseNumber(w[3], 1000);
    // rows_ holds finished frames only, so a frame can copy an earlier one but neither itself nor
    // a later one.
    if (!source || *source >= rows_.size()) Error(lineNo, "copy of a frame not yet defined");
    std::array<char, 128> swap{};
    // Each character first stands for itself, so those without a replacement are copied unchanged.
    for (std::size_t c = 0; c < swap.size(); ++c) swap[c] = static_cast<char>(c);
    for (std::size_t i = 4; i < w.size(); ++i) {
      if (w[i].size() != 2) Error(lineNo, "a replacement is two characters: from, to");
      // The index stays below 128 because Parse has refused characters above 126. If two
      // replacements name the same character, the last one holds.
      swap[static_cast<unsigned char>(w[i][0])] = w[i][1];
    }
    std::vector<std::string> rows = rows_[*source];
    // Each character is looked up once, so replacements do not chain: "ab ba" exchanges a and b.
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
}  // namespace

// The path also serves as the name in front of each error message.
ImageFile LoadSource(const std::string& path) {
  const auto bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  return SourceParser(text, path).Parse();
}

std::string MakeSource(const ImageFile& img, const std::string& from) {
  // These 93 characters and the dot, which is kept for index 0, are all the printable ASCII
  // characters except the blank. An image with more than 93 nonzero colours therefore cannot be
  // written.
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
  // Characters go to the used indices in rising order: if 0, 5 and 9 occur, they become '.', 'a'
  // and 'b'. The colour lines are written before the frames because the parser needs them first.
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
      // Pixels are stored row by row, so with a width of 16, row 2 column 3 is byte 35.
      for (std::size_t c = 0; c < img.width; ++c) out << symbol[img.frames[k][r * img.width + c]];
      out << "\n";
    }
  }
  return out.str();
}
