/*
 * Turns one tick's host key events into this side's key inputs, using hold counts that last from
 * tick to tick. The first hold of a key leads through Down to Press, which drops it or maps it
 * with NET_PilotKey; the end of the last hold leads to Release. What Press noted in the shared
 * `local` decides what a repeat or release sends, even if the screen has changed since.
 * NET_LocalKeysReset clears that state, the dropped count included.
 */
#include "platform/net/local_keys.h"

#include <array>
#include <optional>

namespace {
constexpr std::size_t kSlots = 256;  // make codes, grey ones from 128 on

// Make code 0x48 gets slot 72, or 200 when grey.
std::size_t SlotOf(EMU_Key key) { return (key.make & 0x7F) + (key.grey ? 128 : 0); }

// The two pilots' keys by role: up, down, left, right, fire, and the
// secondary weapon (the first pilot's missile, the second's flares).
struct KeyPair {
  EMU_Key first;
  EMU_Key second;
};
constexpr std::array<KeyPair, 6> kPilotKeys = {{
    {EMU_NamedKey("Up"), EMU_NamedKey("W")},
    {EMU_NamedKey("Down"), EMU_NamedKey("S")},
    {EMU_NamedKey("Left"), EMU_NamedKey("A")},
    {EMU_NamedKey("Right"), EMU_NamedKey("D")},
    {EMU_NamedKey("LCtrl"), EMU_NamedKey("LAlt")},
    {EMU_NamedKey("RShift"), EMU_NamedKey("X")},
}};

// The player's keys: how often each source holds each key, the key each
// held key went out as (nothing: it was dropped), and how many held keys
// went out as each key.
struct Local {
  std::array<std::array<std::uint8_t, kSlots>, kEMU_KeySources> holds{};
  std::array<std::optional<EMU_Key>, kSlots> sentAs{};
  std::array<std::uint8_t, kSlots> sentCount{};
  std::uint32_t dropped = 0;
};
Local local;

bool AnySourceHolds(std::size_t slot) {
  for (const auto& source : local.holds) {
    if (source[slot] != 0) return true;
  }
  return false;
}

void Press(std::uint8_t side, EMU_Key key, Screen screen, std::uint8_t screenPlayer,
           std::vector<NET_KeyInput>* out) {
  const std::size_t slot = SlotOf(key);
  if (!NET_Drives(side, screen, screenPlayer)) {
    ++local.dropped;
    return;
  }
  // Outside a match keys go out as they are: a W the host types into a name must not become Up.
  const EMU_Key sent = screen == Screen::Match ? NET_PilotKey(side, key) : key;
  local.sentAs[slot] = sent;
  // Two keys can go out as one: when the host holds Up and W in a match, both are sent as Up, and
  // only the first adds a Down.
  if (local.sentCount[SlotOf(sent)]++ == 0) out->push_back({sent, NET_KeyKind::Down});
}

void Release(std::size_t slot, std::vector<NET_KeyInput>* out) {
  const std::optional<EMU_Key> sent = local.sentAs[slot];
  local.sentAs[slot].reset();
  if (!sent) return;
  // With Up and W both held, letting go of one takes the count from 2 to 1 and sends nothing; the
  // other takes it to 0 and sends the release.
  std::uint8_t& count = local.sentCount[SlotOf(*sent)];
  if (count > 0 && --count == 0) out->push_back({*sent, NET_KeyKind::Up});
}

void Down(std::uint8_t side, const EMU_HostKeyEvent& e, Screen screen, std::uint8_t screenPlayer,
          std::vector<NET_KeyInput>* out) {
  const std::size_t slot = SlotOf(e.key);
  // Asked before the count rises, or no press would be the first. A key dropped on the other
  // player's screen stays silent until every source lets go and it is pressed again.
  const bool first = !AnySourceHolds(slot);
  std::uint8_t& holds = local.holds[static_cast<std::size_t>(e.source)][slot];
  // Stops at 255, as wrapping to 0 would make a held key look free.
  if (holds < 255) ++holds;
  if (first) Press(side, e.key, screen, screenPlayer, out);
}

void Up(const EMU_HostKeyEvent& e, std::vector<NET_KeyInput>* out) {
  const std::size_t slot = SlotOf(e.key);
  std::uint8_t& holds = local.holds[static_cast<std::size_t>(e.source)][slot];
  // A release without a counted hold can follow ReleaseAll or a reset; it must not wrap the count.
  if (holds == 0) return;
  --holds;
  if (!AnySourceHolds(slot)) Release(slot, out);
}

void ReleaseAll(EMU_KeySource source, std::vector<NET_KeyInput>* out) {
  auto& holds = local.holds[static_cast<std::size_t>(source)];
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    if (holds[slot] == 0) continue;
    holds[slot] = 0;
    if (!AnySourceHolds(slot)) Release(slot, out);
  }
}
}  // namespace

bool NET_Drives(std::uint8_t side, Screen screen, std::uint8_t screenPlayer) {
  switch (screen) {
    case Screen::Match: return true;
    case Screen::Names:
    case Screen::Weapons: return screenPlayer == side;
    case Screen::StartUp:
    case Screen::Title:
    case Screen::StarCount:
    case Screen::ShutDown: return side == 0;
  }
  return false;
}

EMU_Key NET_PilotKey(std::uint8_t side, EMU_Key key) {
  for (const KeyPair& pair : kPilotKeys) {
    const EMU_Key& other = side == 0 ? pair.second : pair.first;
    // The grey flag is not compared, so a grey key matches like the plain one with its make code.
    // For side 0, W becomes Up, while Up is not in the searched column and returns unchanged.
    if ((key.make & 0x7F) == other.make) return side == 0 ? pair.first : pair.second;
  }
  return key;
}

void NET_LocalKeysReset() { local = Local{}; }
std::uint32_t NET_DroppedPresses() { return local.dropped; }

void NET_LocalKeys(std::uint8_t side, const std::vector<EMU_HostKeyEvent>& events, Screen screen,
                   std::uint8_t screenPlayer, std::vector<NET_KeyInput>* out) {
  for (const EMU_HostKeyEvent& e : events) {
    switch (e.kind) {
      case EMU_HostKeyKind::Down: Down(side, e, screen, screenPlayer, out); break;
      case EMU_HostKeyKind::Up: Up(e, out); break;
      case EMU_HostKeyKind::Repeat:
        // A dropped press has no entry here, so its repeats are dropped too.
        if (const auto sent = local.sentAs[SlotOf(e.key)]) {
          out->push_back({*sent, NET_KeyKind::Repeat});
        }
        break;
      case EMU_HostKeyKind::ReleaseAll: ReleaseAll(e.source, out); break;
    }
  }
}

std::string NET_DriveNote(std::uint8_t side, Screen screen, std::uint8_t screenPlayer) {
  const bool own = NET_Drives(side, screen, screenPlayer);
  switch (screen) {
    case Screen::Title:
    case Screen::StarCount:
      return own ? "ONLINE: YOU DRIVE THE MENUS" : "ONLINE: THE HOST DRIVES THE MENUS";
    case Screen::Names: return own ? "YOUR TURN: TYPE YOUR NAME" : "THE OTHER PLAYER TYPES A NAME";
    case Screen::Weapons:
      return own ? "YOUR TURN: CHOOSE YOUR WEAPONS" : "THE OTHER PLAYER CHOOSES WEAPONS";
    case Screen::Match:
      // Both sides drive a match, so the text depends on side and not on own.
      return side == 0 ? "YOU FLY THE LEFT SHIP - ESC LEAVES"
                       : "YOU FLY THE RIGHT SHIP - ESC LEAVES";
    case Screen::StartUp:
    case Screen::ShutDown: break;
  }
  return {};
}

std::string NET_ScreenNote(std::uint8_t side) {
  return NET_DriveNote(side, ScreenShown, ScreenPlayer);
}
