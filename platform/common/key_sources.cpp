// The hold counts of the PC keys by source, and which source's press sent
// each key's make (the one whose typematic repeats count).
#include "platform/common/key_sources.h"

#include <array>

namespace {
constexpr std::size_t kKeySlots = 256;  // make codes 0..0x7F, plain and grey

struct KeySources {
  std::array<std::array<std::uint8_t, kKeySlots>, kPCM_KeySources> holds{};
  std::array<std::uint16_t, kKeySlots> total{};     // holds of all sources
  std::array<PCM_KeySource, kKeySlots> repeater{};  // meaningful while total > 0
};
KeySources sources;

std::size_t SlotOf(PCM_Key key) { return (key.make & 0x7FU) | (key.grey ? 0x80U : 0U); }

std::size_t IndexOf(PCM_KeySource source) { return static_cast<std::size_t>(source); }

// The repeats pass to another source that still holds the key.
void HandRepeatsOn(std::size_t slot) {
  for (std::size_t s = 0; s < kPCM_KeySources; ++s) {
    if (sources.holds[s][slot] > 0) {
      sources.repeater[slot] = static_cast<PCM_KeySource>(s);
      return;
    }
  }
}

// Takes away `count` holds of the source from the key; its break goes out
// when no hold is left.
bool LetGo(std::size_t source, PCM_Key key, std::uint8_t count) {
  const std::size_t slot = SlotOf(key);
  sources.holds[source][slot] = static_cast<std::uint8_t>(sources.holds[source][slot] - count);
  sources.total[slot] = static_cast<std::uint16_t>(sources.total[slot] - count);
  if (sources.total[slot] == 0) {
    PCM_KeyEvent(key, false);
    return true;
  }
  if (sources.holds[source][slot] == 0 && IndexOf(sources.repeater[slot]) == source) {
    HandRepeatsOn(slot);
  }
  return false;
}

PCM_Key KeyOfSlot(std::size_t slot) {
  return PCM_Key{static_cast<std::uint8_t>(slot & 0x7FU), (slot & 0x80U) != 0, 0};
}
}  // namespace

bool PCM_SourceKey(PCM_KeySource source, PCM_Key key, bool down) {
  const std::size_t s = IndexOf(source);
  const std::size_t slot = SlotOf(key);
  if (!down) return sources.holds[s][slot] > 0 && LetGo(s, key, 1);
  if (sources.holds[s][slot] == UINT8_MAX) return false;  // cannot happen with real inputs
  ++sources.holds[s][slot];
  if (sources.total[slot]++ > 0) return false;
  sources.repeater[slot] = source;
  PCM_KeyEvent(key, true);
  return true;
}

bool PCM_SourceRepeat(PCM_KeySource source, PCM_Key key) {
  const std::size_t slot = SlotOf(key);
  if (sources.holds[IndexOf(source)][slot] == 0 || sources.repeater[slot] != source) return false;
  PCM_KeyEvent(key, true);
  return true;
}

void PCM_SourceReleaseAll(PCM_KeySource source) {
  const std::size_t s = IndexOf(source);
  for (std::size_t slot = 0; slot < kKeySlots; ++slot) {
    if (sources.holds[s][slot] > 0) LetGo(s, KeyOfSlot(slot), sources.holds[s][slot]);
  }
}

bool PCM_SourceHolds(PCM_KeySource source, PCM_Key key) {
  return sources.holds[IndexOf(source)][SlotOf(key)] > 0;
}

void PCM_ResetKeySources() { sources = KeySources{}; }
