// The hold counts of the PC keys by source, and which source's press sent
// each key's make (the one whose typematic repeats count).
#include "platform/emu/key_sources.h"

#include <array>
#include <mutex>

#include "base/bytes.h"
#include "platform/emu/snapshot_parts.h"

namespace {
constexpr std::size_t kKeySlots = 256;  // make codes 0..0x7F, plain and grey

struct KeySources {
  std::array<std::array<std::uint8_t, kKeySlots>, kEMU_KeySources> holds{};
  std::array<std::uint16_t, kKeySlots> total{};     // holds of all sources
  std::array<EMU_KeySource, kKeySlots> repeater{};  // meaningful while total > 0
};
KeySources sources;
std::mutex sourcesLock;  // taken before the keyboard's own lock, never after it

std::size_t SlotOf(EMU_Key key) { return (key.make & 0x7FU) | (key.grey ? 0x80U : 0U); }

std::size_t IndexOf(EMU_KeySource source) { return static_cast<std::size_t>(source); }

// The repeats pass to another source that still holds the key.
void HandRepeatsOn(std::size_t slot) {
  for (std::size_t s = 0; s < kEMU_KeySources; ++s) {
    if (sources.holds[s][slot] > 0) {
      sources.repeater[slot] = static_cast<EMU_KeySource>(s);
      return;
    }
  }
}

// Takes away `count` holds of the source from the key; its break goes out
// when no hold is left.
bool LetGo(std::size_t source, EMU_Key key, std::uint8_t count) {
  const std::size_t slot = SlotOf(key);
  sources.holds[source][slot] = static_cast<std::uint8_t>(sources.holds[source][slot] - count);
  sources.total[slot] = static_cast<std::uint16_t>(sources.total[slot] - count);
  if (sources.total[slot] == 0) {
    EMU_KeyEvent(key, false);
    return true;
  }
  if (sources.holds[source][slot] == 0 && IndexOf(sources.repeater[slot]) == source) {
    HandRepeatsOn(slot);
  }
  return false;
}

EMU_Key KeyOfSlot(std::size_t slot) {
  return EMU_Key{static_cast<std::uint8_t>(slot & 0x7FU), (slot & 0x80U) != 0, 0};
}
}  // namespace

bool EMU_SourceKey(EMU_KeySource source, EMU_Key key, bool down) {
  const std::lock_guard lock(sourcesLock);
  const std::size_t s = IndexOf(source);
  const std::size_t slot = SlotOf(key);
  if (!down) return sources.holds[s][slot] > 0 && LetGo(s, key, 1);
  if (sources.holds[s][slot] == UINT8_MAX) return false;  // cannot happen with real inputs
  ++sources.holds[s][slot];
  if (sources.total[slot]++ > 0) return false;
  sources.repeater[slot] = source;
  EMU_KeyEvent(key, true);
  return true;
}

bool EMU_SourceRepeat(EMU_KeySource source, EMU_Key key) {
  const std::lock_guard lock(sourcesLock);
  const std::size_t slot = SlotOf(key);
  if (sources.holds[IndexOf(source)][slot] == 0 || sources.repeater[slot] != source) return false;
  EMU_KeyEvent(key, true);
  return true;
}

void EMU_SourceReleaseAll(EMU_KeySource source) {
  const std::lock_guard lock(sourcesLock);
  const std::size_t s = IndexOf(source);
  for (std::size_t slot = 0; slot < kKeySlots; ++slot) {
    if (sources.holds[s][slot] > 0) LetGo(s, KeyOfSlot(slot), sources.holds[s][slot]);
  }
}

bool EMU_SourceHolds(EMU_KeySource source, EMU_Key key) {
  const std::lock_guard lock(sourcesLock);
  return sources.holds[IndexOf(source)][SlotOf(key)] > 0;
}

void EMU_ResetKeySources() {
  const std::lock_guard lock(sourcesLock);
  sources = KeySources{};
}

void EMU_SaveKeySources(EMU_SnapshotBytes* into) {
  const std::lock_guard lock(sourcesLock);
  BYTES_Put(into, sources);
}

void EMU_LoadKeySources(const EMU_SnapshotBytes& from, std::size_t* at) {
  const std::lock_guard lock(sourcesLock);
  BYTES_Take(from, at, &sources);
}
