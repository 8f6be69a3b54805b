// The page's options, from the query of its address: speed=display|unlimited|N
// as the window's --speed, the computer pilots (computer, level, seed) as the
// window's --computer, --level and --pilot-seed, and for tests the runner's
// key script with its frames and frame time, and its emulated free memory;
// online play through a relay (online=host makes a room, room=CODE joins
// one; relay=HOST[:PORT], delay=N as the window's --delay, rtc=0 to stay on
// the relay).
// Every other option is left alone: links shared through other sites carry
// their own (a click id, a campaign's name), and those must not keep the
// game from starting.
#include <algorithm>
#include <array>
#include <charconv>

#include "platform/web/web.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the form encoding of a query value: + for a blank, %XX for a byte.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      if (i + 2 >= text.size()) return std::nullopt;  // cut short
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

bool ParseCount(std::string_view text, std::uint32_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

constexpr std::array<std::string_view, 14> kOwnOptions = {
    "speed", "frames", "frame-us", "memory", "script", "computer", "level",
    "seed",  "record", "online",   "room",   "relay",  "delay",    "rtc"};

// The longest match input delay, in frames, as the window's --delay.
constexpr std::uint32_t kMostDelay = 30;

// The online options; the room's code and the relay's address as the
// window takes them.
bool ApplyOnline(std::string_view name, const std::string& value, WEB_Online* online,
                 std::string* error) {
  if (name == "online") {
    if (value != "host") return false;
    online->mode = WEB_OnlineMode::Host;
    return true;
  }
  if (name == "room") {
    if (!NET_ParseRoomCode(value, &online->room, error)) return false;
    online->mode = WEB_OnlineMode::Join;
    return true;
  }
  if (name == "relay") return NET_ParseAddress(value, &online->relay, error, kNetRelayPort);
  if (name == "delay") {
    std::uint32_t delay = 0;
    if (!ParseCount(value, &delay) || delay < 1 || delay > kMostDelay) return false;
    online->delay = delay;
    return true;
  }
  if (value != "0" && value != "1") return false;  // rtc
  online->direct = value == "1";
  return true;
}

bool IsOnline(std::string_view name) {
  return name == "online" || name == "room" || name == "relay" || name == "delay" || name == "rtc";
}

bool IsOwn(std::string_view name) {
  return std::find(kOwnOptions.begin(), kOwnOptions.end(), name) != kOwnOptions.end();
}

bool Apply(std::string_view name, const std::string& value, WEB_Options* options,
           std::string* error) {
  if (IsOnline(name)) {
    if (ApplyOnline(name, value, &options->online, error)) return true;
    if (!error->empty()) return false;
  } else if (name == "speed") {
    if (HOST_ParseSpeed(value, &options->pace, &options->rate)) return true;
  } else if (name == "frames") {
    if (ParseCount(value, &options->script.frames)) return true;
  } else if (name == "frame-us") {
    if (ParseCount(value, &options->script.frameMicroseconds)) return true;
  } else if (name == "memory") {
    if (ParseCount(value, &options->memory)) return true;
  } else if (name == "computer") {
    if (PILOT_ParseComputer(value, &options->pilots)) return true;
  } else if (name == "level") {
    if (PILOT_ParseLevel(value, &options->pilots)) return true;
  } else if (name == "seed") {
    if (PILOT_ParseSeed(value, &options->pilots)) return true;
  } else if (name == "record") {
    if (value == "1") {
      options->record = true;
      return true;
    }
  } else if (name == "script") {
    auto events = EMU_ParseScript(value, error);
    if (!events) return false;
    options->scripted = true;
    options->script.events = std::move(*events);
    return true;
  }
  *error = "bad value '" + value + "' for " + std::string(name);
  return false;
}

// An online run's keys are its players' and its pace the display's: a key
// script, the computer pilots or another speed are refused with it, as the
// window refuses them. It needs a relay (the page gives its own host).
std::optional<WEB_Options> Checked(WEB_Options options, std::string* error) {
  const WEB_Online& online = options.online;
  if (online.mode == WEB_OnlineMode::None) return options;
  if (online.relay.host.empty()) {
    *error = "online play needs relay=HOST[:PORT]";
  } else if (options.scripted) {
    *error = "online play takes the players' keys, not a script";
  } else if (options.pilots.flies[0] || options.pilots.flies[1]) {
    *error = "online play is for two players, not the computer";
  } else if (options.pace != HOST_PaceMode::Display) {
    *error = "online play runs at the display's pace";
  } else {
    return options;
  }
  return std::nullopt;
}
}  // namespace

std::optional<WEB_Options> WEB_ParseOptions(std::string_view query, std::string* error) {
  WEB_Options options;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    // Another's option is not read at all, so its value's encoding is its own.
    if (!IsOwn(name)) continue;
    const auto value =
        Unescape(equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1));
    if (!value) {
      *error = "bad escape in the value of " + std::string(name);
      return std::nullopt;
    }
    if (!Apply(name, *value, &options, error)) return std::nullopt;
  }
  return Checked(std::move(options), error);
}
