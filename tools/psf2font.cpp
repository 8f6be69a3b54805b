// Build step: reads a gzip-compressed PSF1 console font and writes a C++
// header with the 8 by 8 patterns of the printable ASCII codes 32 to 126,
// looked up through the font's Unicode table.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {
constexpr int kFirst = 32;
constexpr int kLast = 126;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "psf2font: %s: %s\n", path, what);
  return 1;
}

std::vector<std::uint8_t> ReadGzip(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  std::array<std::uint8_t, 65536> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0) {
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(file);
  return data;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2font FONT.psf.gz OUTPUT.h\n");
    return 2;
  }
  const std::vector<std::uint8_t> psf = ReadGzip(argv[1]);
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) {
    return Fail("not a readable PSF1 font (install the console-setup-linux package)", argv[1]);
  }
  const std::size_t glyphs = (psf[2] & 0x01) != 0 ? 512 : 256;
  const std::size_t height = psf[3];
  if (height != 8) return Fail("the font is not 8 pixels high", argv[1]);
  if ((psf[2] & 0x02) == 0) return Fail("the font has no Unicode table", argv[1]);
  const std::size_t tableStart = 4 + glyphs * height;
  if (psf.size() < tableStart) return Fail("the font is cut short", argv[1]);

  // Walk the Unicode table: per glyph, code points up to 0xFFFF, with
  // sequences after 0xFFFE (not needed here).
  std::array<int, kLast + 1> glyphOf{};
  glyphOf.fill(-1);
  std::size_t glyph = 0;
  bool inSequence = false;
  for (std::size_t at = tableStart; at + 1 < psf.size() && glyph < glyphs; at += 2) {
    const unsigned code = psf[at] | psf[at + 1] << 8;
    if (code == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (code == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence && code >= kFirst && code <= kLast && glyphOf[code] < 0) {
      glyphOf[code] = static_cast<int>(glyph);
    }
  }
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << "; do not edit.\n"
      << "#pragma once\n#include <array>\n#include <cstdint>\n\n"
      << "// 8 by 8 patterns of codes 32 to 126, one byte per row, bit 7 leftmost.\n"
      << "constexpr std::array<std::uint8_t, " << (kLast - kFirst + 1) * 8 << "> RomFont8x8 = {\n";
  for (int code = kFirst; code <= kLast; ++code) {
    if (glyphOf[code] < 0) return Fail("a printable character has no glyph", argv[1]);
    out << "   ";
    for (std::size_t row = 0; row < 8; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02x,",
                    psf[4 + static_cast<std::size_t>(glyphOf[code]) * 8 + row]);
      out << hex;
    }
    out << "  // " << (code == '\\' ? "backslash" : std::string(1, static_cast<char>(code)))
        << "\n";
  }
  out << "};\n";
  return out ? 0 : Fail("cannot write the header", argv[2]);
}
