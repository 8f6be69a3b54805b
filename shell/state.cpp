// The program's observable state for the headless runner, as JSON members.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "base/random.h"
#include "duel/debris.h"
#include "duel/player.h"
#include "files/weapons.h"
#include "gfx/stars.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "shell/settings.h"

namespace {
void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative, fail the range test below and
    // print with too many hex digits.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      // An escape takes six characters and the terminator a seventh.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The comma comes first, so a member must already stand before this one in the open object. The
// name goes out unescaped and has to be plain text.
void AppendMember(std::string& out, const char* name, long long value) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(value);
}

void AppendNumbers(std::string& out, std::initializer_list<long long> values) {
  out += '[';
  bool first = true;
  for (const long long v : values) {
    if (!first) out += ',';
    out += std::to_string(v);
    first = false;
  }
  out += ']';
}

// Every slot is written, idle or not, so a particle's position in the list is its slot number.
void AppendDebris(std::string& out) {
  out += ",\"debris\":[";
  for (std::size_t j = 0; j < Debris.size(); ++j) {
    const DebrisParticle& d = Debris[j];
    if (j > 0) out += ',';
    AppendNumbers(out, {d.x, d.y, d.colour, d.dx, d.dy});
  }
  out += ']';
}

// The AppendValue overloads let AppendField pick the output form from a field's type. This one has
// to be declared before AppendField, because a template finds functions for plain integers only
// among those already declared.
void AppendValue(std::string& out, long long value) { out += std::to_string(value); }

template <std::size_t N>
void AppendValue(std::string& out, const Text<N>& text) {
  AppendString(out, text.View());
}

void AppendValue(std::string& out, const KeyMap& keys) {
  out += '[';
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(keys[i]);
  }
  out += ']';
}

// Only the active slots, as [slot, x, y].
void AppendValue(std::string& out, const ShotSlots& shots) {
  out += '[';
  // A flag rather than the index decides on the comma, since skipped slots leave gaps: with only
  // slots 2 and 5 active the list holds two entries, starting with 2 and 5.
  bool first = true;
  for (std::size_t k = 0; k < shots.size(); ++k) {
    const Shot& s = shots[k];
    if (s.active == 0) continue;
    if (!first) out += ',';
    AppendNumbers(out, {static_cast<long long>(k), s.x, s.y});
    first = false;
  }
  out += ']';
}

void AppendValue(std::string& out, const FlareSlots& flares) {
  out += '[';
  for (std::size_t j = 0; j < flares.size(); ++j) {
    const Flare& f = flares[j];
    if (j > 0) out += ',';
    AppendNumbers(out, {f.x, f.y, f.dx, f.dy});
  }
  out += ']';
}

// The separator starts as an opening brace and is a comma from then on, so the first field opens
// the object and AppendPlayer adds only the closing brace.
template <typename T>
void AppendField(std::string& out, char& separator, const char* name, const T& value) {
  out += separator;
  separator = ',';
  out += '"';
  out += name;
  out += "\":";
  AppendValue(out, value);
}

// Every field of the record by its name, in the record's order.
void AppendPlayer(std::string& out, const Player& p) {
  char separator = '{';
// The field list generates one call per field, with the field's own identifier as the JSON key. A
// field added to PLAYER_FIELDS appears here by itself, but its type needs a matching AppendValue.
#define STATE_APPEND_FIELD(type, name, meaning) AppendField(out, separator, #name, p.name);
  PLAYER_FIELDS(STATE_APPEND_FIELD)
#undef STATE_APPEND_FIELD
  out += '}';
}
}  // namespace

// The output begins with a comma and has no outer braces: the caller opens the object, writes at
// least one member first and closes it afterwards.
void STATE_AppendJson(std::string& out) {
  AppendMember(out, "seed", RandomSeed);
  AppendMember(out, "memoryFree", PC_MemFree());
  AppendMember(out, "kbdInstalled", KBD_Installed() ? 1 : 0);
  out += ",\"keysHeld\":[";
  bool first = true;
  for (std::size_t code = 0; code < KeyState.size(); ++code) {
    // Only the value 1 counts as held. Each entry is loaded on its own, so the list is not one
    // atomic picture of the keyboard.
    if (KeyState[code].load(std::memory_order_relaxed) != 1) continue;
    if (!first) out += ',';
    out += std::to_string(code);
    first = false;
  }
  out += ']';
  AppendMember(out, "retrace", RetraceOption);
  AppendMember(out, "timer", TimerOption);
  AppendMember(out, "starCount", StarCount);
  AppendMember(out, "menuChoice", MenuChoice);
  out += ",\"menuItems\":[";
  for (std::size_t i = 0; i < MenuItems.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, MenuItems[i].View());
  }
  out += ']';
  out += ",\"weapons\":[";
  // WeaponDescriptions is read with the same index, so both tables must keep the same order and
  // length.
  for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
    const WeaponSpec& w = WeaponTable[i];
    out += i > 0 ? ",{\"name\":" : "{\"name\":";
    AppendString(out, w.name.View());
    out += ",\"image\":" + std::to_string(w.image) +
           ",\"fireDelay\":" + std::to_string(w.fireDelay) +
           ",\"velocity\":" + std::to_string(w.velocity) + ",\"description\":";
    AppendString(out, WeaponDescriptions[i].View());
    out += '}';
  }
  out += ']';
  AppendMember(out, "roundClock", RoundClock);
  AppendMember(out, "matchResult", MatchResult);
  AppendDebris(out);
  out += ",\"players\":[";
  AppendPlayer(out, Players[0]);
  out += ',';
  AppendPlayer(out, Players[1]);
  out += ']';
  AppendMember(out, "starsInUse", StarsInUse);
}
