// DOS file handles over the host's files, by name in the current directory;
// reads of a bare name missing there may come from the host's fallback folder.
#include "platform/emu/files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace {
constexpr std::size_t kHandles = 16;
std::array<std::FILE*, kHandles> handles{};
std::string readFallback;  // empty: no fallback

// DOS error codes for the usual causes of a failed open.
std::uint16_t DosError(int error) {
  switch (error) {
    case ENOENT: return 2;   // file not found
    case ENOTDIR: return 3;  // path not found
    case EMFILE:
    case ENFILE: return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;  // access denied
    default: return 31;    // general failure
  }
}

std::uint16_t Open(const char* name, const char* mode, PC_File* file) {
  *file = -1;
  std::size_t slot = 0;
  while (slot < kHandles && handles[slot] != nullptr) ++slot;
  if (slot == kHandles) return 4;
  errno = 0;
  std::FILE* f = std::fopen(name, mode);
  if (f == nullptr) return DosError(errno);
  handles[slot] = f;
  *file = static_cast<PC_File>(slot);
  return 0;
}

std::FILE* Handle(PC_File file) {
  if (file < 0 || static_cast<std::size_t>(file) >= kHandles) return nullptr;
  return handles[static_cast<std::size_t>(file)];
}
}  // namespace

void EMU_SetReadFallback(const std::string& folder) { readFallback = folder; }
const std::string& EMU_ReadFallback() { return readFallback; }

std::uint16_t PC_FileOpenRead(const char* name, PC_File* file) {
  std::uint16_t result = Open(name, "rb", file);
  // Only a bare name that is not in the current folder at all is looked for
  // in the fallback; any other failure (access denied, too many files) stands.
  if (result == 2 && !readFallback.empty() && name[0] != '\0' &&
      std::strchr(name, '/') == nullptr) {
    result = Open((readFallback + "/" + name).c_str(), "rb", file);
  }
  // A directory opens on the host but cannot be read as a file under DOS.
  if (result == 0 && std::fgetc(Handle(*file)) == EOF && std::ferror(Handle(*file)) != 0) {
    PC_FileClose(*file);
    *file = -1;
    return 5;
  }
  if (result == 0) std::rewind(Handle(*file));
  return result;
}

std::uint16_t PC_FileCreate(const char* name, PC_File* file) { return Open(name, "wb", file); }

std::int32_t PC_FileRead(PC_File file, std::uint8_t* buffer, std::uint32_t bytes) {
  std::FILE* f = Handle(file);
  if (f == nullptr) return -1;
  const std::size_t got = std::fread(buffer, 1, bytes, f);
  if (got < bytes && std::ferror(f) != 0) return -1;
  return static_cast<std::int32_t>(got);
}

bool PC_FileWrite(PC_File file, const std::uint8_t* data, std::uint32_t bytes) {
  std::FILE* f = Handle(file);
  if (f == nullptr) return false;
  return std::fwrite(data, 1, bytes, f) == bytes && std::fflush(f) == 0;
}

void PC_FileClose(PC_File file) {
  std::FILE* f = Handle(file);
  if (f == nullptr) return;
  std::fclose(f);
  handles[static_cast<std::size_t>(file)] = nullptr;
}
