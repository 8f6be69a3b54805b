// The program's observable state for the headless runner, as JSON members.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "duel/debris.h"
#include "duel/player.h"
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

void AppendDebris(std::string& out) {
  out += ",\"debris\":[";
  for (std::size_t j = 0; j < Debris.size(); ++j) {
    const DebrisParticle& d = Debris[j];
    if (j > 0) out += ',';
    AppendNumbers(out, {d.x, d.y, d.colour, d.dx, d.dy});
  }
  out += ']';
}

// Every field of the record by its name, in the record's order; of the
// shots only the active slots, as [slot, x, y].
void AppendPlayer(std::string& out, const Player& p) {
  out += "{\"flareDampTimer\":" + std::to_string(p.flareDampTimer);
  AppendMember(out, "flareReady", p.flareReady);
  AppendMember(out, "flaresActive", p.flaresActive);
  AppendMember(out, "hasFlares", p.hasFlares);
  AppendMember(out, "shieldLevel", p.shieldLevel);
  out += ",\"name\":";
  AppendString(out, p.name.View());
  AppendMember(out, "missileSteerPhase", p.missileSteerPhase);
  AppendMember(out, "missileActive", p.missileActive);
  AppendMember(out, "missileAnimCount", p.missileAnimCount);
  AppendMember(out, "missileImage", p.missileImage);
  AppendMember(out, "missileX", p.missileX);
  AppendMember(out, "missileY", p.missileY);
  AppendMember(out, "hasMissile", p.hasMissile);
  out += ",\"weaponName\":";
  AppendString(out, p.weaponName.View());
  out += ",\"secondaryName\":";
  AppendString(out, p.secondaryName.View());
  AppendMember(out, "missileArmed", p.missileArmed);
  AppendMember(out, "statusX", p.statusX);
  AppendMember(out, "destroyed", p.destroyed);
  AppendMember(out, "fireDelay", p.fireDelay);
  AppendMember(out, "fireCounter", p.fireCounter);
  AppendMember(out, "maxX", p.maxX);
  AppendMember(out, "minX", p.minX);
  out += ",\"keys\":[";
  for (std::size_t i = 0; i < p.keys.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(p.keys[i]);
  }
  out += ']';
  AppendMember(out, "hull", p.hull);
  AppendMember(out, "x", p.x);
  AppendMember(out, "y", p.y);
  AppendMember(out, "shotVelocity", p.shotVelocity);
  AppendMember(out, "shotImage", p.shotImage);
  AppendMember(out, "shotsInFlight", p.shotsInFlight);
  out += ",\"shots\":[";
  bool first = true;
  for (std::size_t k = 0; k < p.shots.size(); ++k) {
    const Shot& s = p.shots[k];
    if (s.active == 0) continue;
    if (!first) out += ',';
    AppendNumbers(out, {static_cast<long long>(k), s.x, s.y});
    first = false;
  }
  out += ']';
  AppendMember(out, "shipFrame", p.shipFrame);
  AppendMember(out, "shipFrameCount", p.shipFrameCount);
  AppendMember(out, "muzzleDX", p.muzzleDX);
  AppendMember(out, "muzzleDY", p.muzzleDY);
  AppendMember(out, "side", p.side);
  out += ",\"flares\":[";
  for (std::size_t j = 0; j < p.flares.size(); ++j) {
    const Flare& f = p.flares[j];
    if (j > 0) out += ',';
    AppendNumbers(out, {f.x, f.y, f.dx, f.dy});
  }
  out += "]}";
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
