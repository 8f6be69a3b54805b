// The image-set files (.JXV) as the tools see them: whole files read and
// written, decoded and encoded with every size checked; and the one error of
// the tools, which ends a command with its message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kMaxFrames = 100;  // what the game's image sets hold
constexpr std::uint32_t kMaxFrameBytes = 65535;

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message);

// One image set: equal-sized frames of palette indices, rows of `width` bytes.
struct ImageFile {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t FrameBytes() const { return std::size_t{width} * height; }
};

// The whole file; larger than any image set can be is an error.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The little-endian 16-bit value at byte `at`.
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at);

// Fails, naming `where`, unless the frames fit an image set of the game.
void CheckGeometry(std::uint32_t width, std::uint32_t height, std::size_t frames,
                   const std::string& where);
// Every frame the header declares, which the file must hold completely.
ImageFile DecodeJxv(const std::vector<std::uint8_t>& b, const std::string& name);
// The header is magic, two zero bytes, count, width, height, then zeros.
std::vector<std::uint8_t> EncodeJxv(const ImageFile& img);
ImageFile LoadJxv(const std::string& path);
