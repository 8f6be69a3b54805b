// Contact sheets: drawing an image set into cells and reading it back, the
// PNG encodings and the text chunk that keeps the layout.
#include "tools/png_sheet.h"

#include <map>
#include <png.h>
#include <zlib.h>

#include "gfx/palette.h"
#include "tools/jxv_source.h"

namespace {
// Image sets become PNG sheets and come back without losing their palette indices. On the way out,
// DrawSheet paints frames into a canvas of indices, EncodeIndexedPng compresses it and InsertText
// adds the layout. On the way back, FindText and ParseLayoutText recover the layout, DecodePng
// turns colours into indices again and ReadSheet cuts out the frames. Both directions take cell
// positions from the same Layout methods and colours from Shown, so a change to either affects
// drawing and reading together.
constexpr std::uint8_t kGutterColour = 8;  // dark grey around the cells of a sheet
constexpr std::uint8_t kLabelColour = 31;  // white frame numbers on the gutter
constexpr std::size_t kPngSignature = 8;

// The palette index a paint program's colour stands for: an exact match of
// the shown colours (lowest index first), otherwise the nearest one.
std::uint8_t NearestIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::size_t best = 0;
  // Minus one means that nothing has been compared yet, since a real squared distance cannot be
  // negative.
  long bestDistance = -1;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto c = Shown(i);
    const long dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the earlier entry on a tie, which is what makes the lowest index
    // win among identical colours.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Writes the highest byte first, as PNG requires: 13 becomes 0, 0, 0, 13.
void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The inverse of Append32. The caller must make sure that four bytes exist from at onwards;
// FindText does so in its loop condition.
std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
}  // namespace

// Expands a palette entry from 6 bits per channel to 8. The index must be below 256.
std::array<std::uint8_t, 3> Shown(std::size_t index) {
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    const unsigned v = PaletteTable[index * 3 + k] & 0x3Fu;
    // Repeating the top two bits at the bottom stretches the range to its full width: 63 becomes
    // 252 | 3 = 255, 32 becomes 128 | 2 = 130, and 0 stays 0. A plain shift would stop at 252.
    rgb[k] = static_cast<std::uint8_t>(v << 2 | v >> 4);
  }
  return rgb;
}

// Expects a PNG that begins with its signature and IHDR chunk, as the encoders here produce. IHDR
// has to stay first, so the new chunk goes directly after it.
std::vector<std::uint8_t> InsertText(const std::vector<std::uint8_t>& png, std::string_view key,
                                     const std::string& text) {
  // The IHDR chunk is 8 bytes of length and type, 13 of data and 4 of CRC, so it ends at offset
  // 33.
  const std::size_t ihdrEnd = kPngSignature + 8 + 13 + 4;
  std::vector<std::uint8_t> chunk;
  const std::string type = "tEXt";
  std::vector<std::uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), key.begin(), key.end());
  // The zero byte separates keyword from text, and FindText splits at the first one, so the key
  // must not contain a zero itself.
  body.push_back(0);
  body.insert(body.end(), text.begin(), text.end());
  // A chunk's length field counts its data but not its type, hence the minus 4, while the CRC
  // below covers both. A 2-letter key with 3 characters of text makes a body of 10 bytes and a
  // length of 6.
  Append32(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  Append32(chunk,
           static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  // Without this check the split point below could lie past the end of the input.
  if (png.size() < ihdrEnd) Fail("PNG too short for a text chunk after its header");
  // Copied into a vector of the final size: growing one by inserts inlines
  // a reallocation path that GCC 12 at -O3 misreads as copying out of bounds.
  std::vector<std::uint8_t> out(png.size() + chunk.size());
  const auto split = png.begin() + static_cast<std::ptrdiff_t>(ihdrEnd);
  auto at = std::copy(png.begin(), split, out.begin());
  at = std::copy(chunk.begin(), chunk.end(), at);
  std::copy(split, png.end(), at);
  return out;
}

// Walks the chunks in file order and returns the text of the first tEXt chunk with this key, or
// nothing if the walk ends without one. The signature is skipped, not compared.
std::optional<std::string> FindText(const std::vector<std::uint8_t>& png, std::string_view key) {
  std::size_t at = kPngSignature;
  // A chunk takes 12 bytes besides its data: length, type and CRC.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = Read32(png, at);
    // Comparing with the bytes left, and not adding length to at, avoids overflow when the length
    // is huge. The loop condition guarantees that the subtraction cannot go below zero.
    if (length > png.size() - at - 12) return std::nullopt;
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "tEXt") {
      const auto first = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
      const std::string body(first, first + length);
      const std::size_t nul = body.find('\0');
      // A chunk without a separator, or with another key, is passed over and the search goes on.
      if (nul != std::string::npos && std::string_view(body).substr(0, nul) == key)
        return body.substr(nul + 1);
    }
    // Whatever follows the end chunk is not searched.
    if (type == "IEND") break;
    at += 12 + length;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> EncodeIndexedPng(const Canvas<std::uint8_t>& canvas) {
  std::array<std::uint8_t, kPaletteBytes> colourMap{};
  // The colour map follows palette order with all 256 entries, so each pixel value in the PNG is
  // the game's own index. DecodePng relies on this order to tell apart entries that show the same
  // colour.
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
  // With no buffer, libpng only reports the size needed. The second call then writes into a buffer
  // of that size. The row stride of 0 means that rows are packed without padding, as they are in
  // the canvas.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, canvas.pixels.data(), 0,
                                 colourMap.data()))
    Fail(std::string("PNG encoding failed: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, canvas.pixels.data(), 0,
                                 colourMap.data()))
    Fail(std::string("PNG encoding failed: ") + image.message);
  // The second call sets size to the bytes actually written.
  out.resize(size);
  png_image_free(&image);
  return out;
}

std::vector<std::uint8_t> EncodeRgbPng(const Canvas<std::array<std::uint8_t, 3>>& canvas) {
  // libpng takes one flat run of bytes, so the three-byte pixels are laid end to end first.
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

// Returns palette indices whatever kind of PNG comes in. An indexed file keeps its indices where
// its colours still match the palette; other files are matched by colour alone. Pixels less than
// half opaque become index 0.
Canvas<std::uint8_t> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    Fail(name + ": not a readable PNG (" + image.message + ")");
  // Fail leaves by exception, so the libpng state is released by a destructor, which covers the
  // error paths as well as the normal return.
  struct Guard {
    png_image* image;
    ~Guard() { png_image_free(image); }
  } guard{&image};
  // The limits are checked from the header before any pixel buffer is allocated. The product is
  // taken in 64 bits so that it cannot wrap.
  if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide ||
      image.height > kMaxPngSide || std::uint64_t{image.width} * image.height > kMaxSheetPixels)
    Fail(name + ": PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
         " pixels is outside the sizes a sheet can have");
  Canvas<std::uint8_t> canvas(image.width, image.height, 0);
  if (image.format & PNG_FORMAT_FLAG_COLORMAP) {
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    // Entries that the file does not define stay all zero, which reads as transparent and so maps
    // to index 0.
    std::array<std::uint8_t, 256 * 4> colourMap{};
    if (!png_image_finish_read(&image, nullptr, canvas.pixels.data(), 0, colourMap.data()))
      Fail(name + ": PNG data is damaged (" + image.message + ")");
    std::array<std::uint8_t, 256> toGame{};
    for (std::size_t i = 0; i < 256; ++i) {
      // An entry is compared with the game colour at its own position before any search. If 5 and
      // 9 show the same colour, a pixel of 9 stays 9, where NearestIndex would give 5.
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
    // NearestIndex scans the whole palette, so each distinct colour is looked up once and
    // remembered. A sheet has many pixels but usually few colours.
    std::map<std::uint32_t, std::uint8_t> cache;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
      const std::uint8_t* c = &rgba[i * 4];
      // The canvas was filled with 0, so skipping a transparent pixel leaves it at index 0.
      if (c[3] < 128) continue;
      // Packs the channels into one number, so 255, 128, 0 becomes 0xFF8000. Alpha is left out
      // because it no longer matters here.
      const std::uint32_t key = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
      auto it = cache.find(key);
      if (it == cache.end()) it = cache.emplace(key, NearestIndex(c[0], c[1], c[2])).first;
      canvas.pixels[i] = it->second;
    }
  }
  return canvas;
}

// The layout's width, height and frame count must match the image, as CommandPng arranges, because
// frames are indexed by the layout's size.
Canvas<std::uint8_t> DrawSheet(const ImageFile& img, const Layout& l) {
  const std::uint64_t w = l.UnitsWide() * l.scale, h = l.UnitsHigh() * l.scale;
  // Each side is tested before the product, so the multiplication works on numbers already known
  // to be small.
  if (w > kMaxPngSide || h > kMaxPngSide || w * h > kMaxSheetPixels)
    Fail("sheet would be larger than 16384 pixels a side or 16 million pixels in all");
  // Everything starts as gutter, and labels and cells are then painted over it.
  Canvas<std::uint8_t> canvas(w, h, kGutterColour);
  for (std::uint32_t i = 0; i < img.frames.size(); ++i) {
    const std::uint64_t x0 = l.CellX(i), y0 = l.CellY(i);
    // Labels at half the cell scale, so that two digits fit over a 6-pixel cell.
    const std::uint64_t dot = std::max<std::uint64_t>(1, l.scale / 2);
    // Turns the band above the cell from layout units into pixels. The label is centred in it by
    // halving what its height of 5 dots leaves over. At scale 1 the halved dot would be 0, so max
    // keeps it at 1.
    const std::uint64_t bandTop = (y0 - kLabelBand) * l.scale;
    if (l.labels)
      canvas.Number(x0 * l.scale, bandTop + (kLabelBand * l.scale - 5 * dot) / 2, i, dot,
                    kLabelColour);
    // Each frame pixel becomes a square block: at scale 4, column 3 of a cell at unit 10 covers x
    // 52 to 55.
    for (std::uint32_t r = 0; r < l.height; ++r)
      for (std::uint32_t c = 0; c < l.width; ++c)
        canvas.Fill((x0 + c) * l.scale, (y0 + r) * l.scale, l.scale, l.scale,
                    img.frames[i][std::size_t{r} * l.width + c]);
  }
  return canvas;
}

ImageFile ReadSheet(const Canvas<std::uint8_t>& canvas, const Layout& l, const std::string& name) {
  // The layout may come from the command line or from the PNG, so it is checked before anything is
  // computed from it.
  CheckGeometry(l.width, l.height, l.frames, name);
  if (l.frames == 0 || l.columns == 0 || l.scale == 0)
    Fail(name + ": layout needs frames, columns and scale of 1 or more");
  const std::uint64_t w = l.UnitsWide() * l.scale, h = l.UnitsHigh() * l.scale;
  // The exact match does more than catch a resized sheet: it ties the canvas to the layout, and
  // the pixel reads below depend on that because they have no bounds check of their own.
  if (w != canvas.width || h != canvas.height)
    Fail(name + ": sheet is " + std::to_string(canvas.width) + " x " +
         std::to_string(canvas.height) + " pixels, the layout (" + l.Text() + ") needs " +
         std::to_string(w) + " x " + std::to_string(h));
  ImageFile img;
  // ParseLayoutText limits both sides to 65535, so the narrowing loses nothing. They must be set
  // before FrameBytes is used below.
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

// Changes only the fields that the text names, so calls can be stacked, each overriding the one
// before. The name says in error messages where the text came from.
void ParseLayoutText(const std::string& text, Layout& l, const std::string& name) {
  for (const auto& word : SplitWords(text)) {
    // A word without '=' becomes a key with an empty value, because substr accepts npos as "to the
    // end".
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    // Shared by the numeric keys; it checks the upper limit only, so callers must deal with zero.
    auto number = [&](std::uint32_t max) {
      const auto v = ParseNumber(value, max);
      if (!v) Fail(name + ": bad layout value '" + word + "'");
      return *v;
    };
    if (key == "size") {
      // "24x16" splits into 24 and 16. Without an 'x' the height is empty and the word is refused.
      // Both halves are checked before either is stored.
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
