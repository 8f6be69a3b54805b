// The program's observable state for the headless runner, as JSON members.
#include <cstdio>
#include <string>

#include "files/weapons.h"
#include "gfx/stars.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "shell/random.h"
#include "shell/settings.h"

namespace {
void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendMember(std::string& out, const char* name, long long value) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(value);
}
}  // namespace

void STATE_AppendJson(std::string& out) {
  AppendMember(out, "seed", RandomSeed);
  AppendMember(out, "memoryFree", PC_MemFree());
  AppendMember(out, "kbdInstalled", KBD_Installed() ? 1 : 0);
  out += ",\"keysHeld\":[";
  bool first = true;
  for (std::size_t code = 0; code < KeyState.size(); ++code) {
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
  AppendMember(out, "starsInUse", StarsInUse);
}
