// Image-set files: a 1024-byte header, then the frames one after another.
#include "gfx/jxv.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "files/log.h"
#include "gfx/vga.h"
#include "platform/pc.h"

ImageSet ShipImages;
ImageSet ProjectileImages;
ImageSet ShieldImages;

namespace {
constexpr std::uint32_t kHeaderBytes = 1024;

// Reads exactly the bytes asked for; false when the file ends early or fails.
bool ReadFully(PC_File file, std::uint8_t* buffer, std::uint32_t bytes) {
  return PC_FileRead(file, buffer, bytes) == static_cast<std::int32_t>(bytes);
}

[[noreturn]] void OutOfMemoryStop(std::string_view name, std::uint32_t frameSize) {
  // Text mode comes back first so that the message lands on a text screen, and the log is closed
  // before PC_Exit ends the program.
  VGA_SetMode(kModeText);
  LOG_WriteLn("error");
  LOG_Close();
  const std::string lines = "JXV_Load : not enough memory (" + std::to_string(frameSize) + "/" +
                            std::to_string(PC_MemFree()) +
                            " needed/free)\n  file:" + std::string(name) + "\n";
  PC_ConsoleWrite(lines.data(), lines.size());
  PC_Exit(1);
}

// Loads the frames that fit the set and that the file holds completely.
void LoadFrames(PC_File file, std::string_view name, ImageSet& set) {
  // Widened before multiplying: even 65535 by 65535 fits in 32 bits.
  const std::uint32_t frameSize = std::uint32_t{set.width} * set.height;
  // A set refused here has no frames, yet JXV_Load still returns 0. 320 by 200 (64000) passes; 256
  // by 256 (65536) does not.
  if (frameSize == 0 || frameSize >= 65536) return;
  // The header's count is a byte, up to 255, while the set has room for 100.
  const std::size_t count = std::min<std::size_t>(set.frameCount, kImageSetCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    if (frameSize > PC_MemFree()) {
      // Closed here because OutOfMemoryStop never returns to the close in JXV_Load.
      PC_FileClose(file);
      OutOfMemoryStop(name, frameSize);
    }
    std::uint8_t* frame = PC_MemTake(frameSize);
    if (!ReadFully(file, frame, frameSize)) {
      // Only the incomplete frame is given back; the earlier ones stay usable.
      PC_MemRelease(frame);
      return;
    }
    set.frames[i] = frame;
    // Raised only once the pointer is stored, so JXV_Free and JXV_Frame can rely on each entry
    // below it.
    set.loaded = static_cast<std::uint8_t>(i + 1);
  }
}
}  // namespace

std::uint8_t JXV_Load(std::string_view name, ImageSet& set) {
  const std::string bare(name);
  LOG_Write("JXV_LOAD (" + bare + ") : ");
  PC_File file = -1;
  if (const std::uint16_t error = PC_FileOpenRead(bare.c_str(), &file); error != 0) {
    LOG_WriteLn("error;");
    // The set is untouched when the open fails, so it keeps what it held before.
    return static_cast<std::uint8_t>(error);
  }
  LOG_WriteLn("ok");
  // A header cut short reads as zeros past its end.
  std::array<std::uint8_t, kHeaderBytes> header{};
  PC_FileRead(file, header.data(), kHeaderBytes);
  std::memcpy(set.magic.data(), header.data(), 3);
  set.frameCount = header[5];
  // Low byte first: 0x40, 0x01 gives 320.
  set.width = static_cast<std::uint16_t>(header[6] | header[7] << 8);
  set.height = static_cast<std::uint16_t>(header[8] | header[9] << 8);
  // Emptied before the magic is tested, so a wrong file leaves no frames. The old pointers are
  // overwritten, not released; a filled set needs JXV_Free first.
  set.loaded = 0;
  set.frames.fill(nullptr);
  if (std::memcmp(set.magic.data(), "JXV", 3) != 0) {
    PC_FileClose(file);
    return 255;
  }
  LoadFrames(file, name, set);
  PC_FileClose(file);
  return 0;
}

void JXV_Free(ImageSet& set) {
  for (std::size_t i = 0; i < set.loaded; ++i) {
    PC_MemRelease(set.frames[i]);
    set.frames[i] = nullptr;
  }
  // With the count at 0, a second JXV_Free releases nothing.
  set.loaded = 0;
}

void JXV_ResetState() {
  ShipImages = {};
  ProjectileImages = {};
  ShieldImages = {};
}

const std::uint8_t* JXV_Frame(const ImageSet& set, std::uint16_t index, std::uint16_t w,
                              std::uint16_t h) {
  if (index >= set.loaded) return nullptr;
  // Compares areas, not sides: a 4 by 16 set passes for 8 by 8, since both are 64 bytes and the
  // read stays within the frame.
  if (std::uint32_t{set.width} * set.height < std::uint32_t{w} * h) return nullptr;
  return set.frames[index];
}
