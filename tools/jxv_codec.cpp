// The image-set files (.JXV): a 1024-byte header, then the frames one after
// another.
#include "tools/jxv_codec.h"

#include <array>
#include <fstream>

namespace {
// 64 MiB, far above the largest valid set of 1024 + 100 * 65535 = 6554524 bytes. It bounds the
// memory used for a wrong file.
constexpr std::size_t kMaxFileBytes = 64u << 20;
}  // namespace

// Being noreturn, it lets callers go on after a failed check without a return of their own.
[[noreturn]] void Fail(const std::string& message) { throw ToolError(message); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": cannot open");
  std::vector<std::uint8_t> bytes;
  std::array<char, 65536> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    // The last read usually comes up short and sets the fail state, but its bytes still count, so
    // they are added before the loop tests the stream again.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > kMaxFileBytes) Fail(path + ": larger than any image set can be");
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error.
  if (in.bad()) Fail(path + ": read error");
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail(path + ": cannot create");
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may be written only now, so the stream is tested after closing, not before.
  out.close();
  if (!out) Fail(path + ": write error");
}

// The bytes 0x40 0x01 give 0x0140 = 320. The caller must make sure that `at + 1` lies inside the
// vector.
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void CheckGeometry(std::uint32_t width, std::uint32_t height, std::size_t frames,
                   const std::string& where) {
  // Two sides of at most 65535 cannot overflow 32 bits, so the product is exact for every size
  // that passes. 320 x 200 = 64000 is accepted, 320 x 205 = 65600 is not. Zero frames pass.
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

ImageFile DecodeJxv(const std::vector<std::uint8_t>& b, const std::string& name) {
  // This comes first because the reads below reach up to byte 9.
  if (b.size() < kHeaderBytes)
    Fail(name + ": only " + std::to_string(b.size()) + " bytes, shorter than the 1024-byte header");
  if (b[0] != 'J' || b[1] != 'X' || b[2] != 'V')
    Fail(name + ": not an image set (magic is not JXV)");
  ImageFile img;
  const std::size_t count = b[5];
  img.width = Get16(b, 6);
  img.height = Get16(b, 8);
  // Must precede the division below, which a frame size of 0 would break.
  CheckGeometry(img.width, img.height, count, name);
  const std::size_t frameBytes = img.FrameBytes();
  // The division drops a partial frame: with 256-byte frames, 600 bytes after the header hold 2.
  // Bytes beyond the declared frames are ignored.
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

std::vector<std::uint8_t> EncodeJxv(const ImageFile& img) {
  CheckGeometry(img.width, img.height, img.frames.size(), "image set");
  std::vector<std::uint8_t> b(kHeaderBytes, 0);
  b[0] = 'J';
  b[1] = 'X';
  b[2] = 'V';
  // The count fits its one byte because CheckGeometry allows at most 100 frames.
  b[5] = static_cast<std::uint8_t>(img.frames.size());
  b[6] = static_cast<std::uint8_t>(img.width & 0xFF);
  b[7] = static_cast<std::uint8_t>(img.width >> 8);
  b[8] = static_cast<std::uint8_t>(img.height & 0xFF);
  b[9] = static_cast<std::uint8_t>(img.height >> 8);
  for (const auto& f : img.frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

ImageFile LoadJxv(const std::string& path) { return DecodeJxv(ReadBytes(path), path); }
