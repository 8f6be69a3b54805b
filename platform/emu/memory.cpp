// Conventional memory as a budget of free bytes: a block that is taken lowers
// it by its size and raises it again when released, so the program's memory
// tests see a real, adjustable limit.
#include "platform/emu/memory.h"

#include <memory>
#include <unordered_map>

#include "platform/pc.h"

namespace {
std::uint32_t freeBytes = kDefaultFreeMemory;
std::unordered_map<std::uint8_t*, std::unique_ptr<std::uint8_t[]>> blocks;
std::unordered_map<std::uint8_t*, std::uint32_t> sizes;
}  // namespace

void EMU_ResetMemory(std::uint32_t freeMemory) {
  blocks.clear();
  sizes.clear();
  freeBytes = freeMemory;
}

std::uint32_t PC_MemFree() { return freeBytes; }

std::uint8_t* PC_MemTake(std::uint32_t bytes) {
  if (bytes > freeBytes) return nullptr;
  // At least one byte, so that every block has an address of its own.
  auto block = std::make_unique<std::uint8_t[]>(bytes == 0 ? 1 : bytes);
  std::uint8_t* address = block.get();
  blocks.emplace(address, std::move(block));
  sizes.emplace(address, bytes);
  freeBytes -= bytes;
  return address;
}

void PC_MemRelease(std::uint8_t* block) {
  const auto size = sizes.find(block);
  if (size == sizes.end()) return;
  freeBytes += size->second;
  sizes.erase(size);
  blocks.erase(block);
}
