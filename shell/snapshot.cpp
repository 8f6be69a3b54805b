// The program's records that a frame of the match loop changes, copied out
// and back in as plain bytes for a host that rolls a match back: the
// players, the clock and result, the loop's own state, the debris, the hit
// test's index, the keyboard unit's table, saved flags and pending scan
// code, the generator, the drawing colour, the frame buffer and the stars.
// The rest (settings, weapon table, image sets, the screen shown, the log)
// stays as it is throughout a match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/bytes.h"
#include "base/random.h"
#include "duel/debris.h"
#include "duel/hit.h"
#include "duel/match.h"
#include "gfx/stars.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"

namespace {
template <typename Record>
std::span<std::uint8_t> BytesOf(Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>, "a record copied as bytes");
  return {reinterpret_cast<std::uint8_t*>(&record), sizeof record};
}

// The frame buffer and the stars lie in the machine's memory; their sizes
// stay as they are for the whole match.
std::span<std::uint8_t> FrameBytes() {
  if (FrameBuffer == nullptr) return {};
  return {FrameBuffer, kScreenBytes};
}

std::span<std::uint8_t> StarBytes() {
  if (Stars == nullptr) return {};
  return {reinterpret_cast<std::uint8_t*>(Stars), std::size_t{StarsInUse} * sizeof(Star)};
}

// Every part but the key table, whose entries are atomics, in the one order
// of both ways.
using PartList = std::array<std::span<std::uint8_t>, 12>;
PartList Parts() {
  return {BytesOf(Players),    BytesOf(RoundClock), BytesOf(MatchResult), BytesOf(MatchLoopState),
          BytesOf(Debris),     HIT_IndexBytes(),    BytesOf(PendingScan), BytesOf(SavedShiftFlags),
          BytesOf(RandomSeed), BytesOf(DrawColour), FrameBytes(),         StarBytes()};
}

using KeyValues = std::array<std::uint8_t, std::tuple_size_v<decltype(KeyState)>>;

std::size_t SavedSize(const PartList& parts) {
  std::size_t size = sizeof(KeyValues);
  for (const std::span<std::uint8_t> part : parts) size += part.size();
  return size;
}
}  // namespace

bool STATE_InMatchLoop() { return MatchLoopState.running; }

void STATE_SaveMatch(std::vector<std::uint8_t>* into) {
  const auto parts = Parts();
  into->clear();
  into->reserve(SavedSize(parts));
  for (const std::span<std::uint8_t> part : parts) BYTES_PutRaw(into, part.data(), part.size());
  KeyValues keys{};
  for (std::size_t code = 0; code < keys.size(); ++code) {
    keys[code] = KeyState[code].load(std::memory_order_relaxed);
  }
  BYTES_Put(into, keys);
}

// A save of another match (other stars, no frame buffer) has another size:
// refused before anything is changed.
void STATE_LoadMatch(const std::vector<std::uint8_t>& from) {
  const auto parts = Parts();
  if (from.size() != SavedSize(parts)) {
    throw std::length_error("a snapshot of the match's records of another size");
  }
  std::size_t at = 0;
  for (const std::span<std::uint8_t> part : parts) {
    BYTES_TakeRaw(from, &at, part.data(), part.size());
  }
  KeyValues keys{};
  BYTES_Take(from, &at, &keys);
  for (std::size_t code = 0; code < keys.size(); ++code) {
    KeyState[code].store(keys[code], std::memory_order_relaxed);
  }
}
