// Key scripts, "<frame> <action> [<argument>]" a line, and frame lists.
#include "platform/emu/script.h"

#include <charconv>
#include <cstdlib>

#include "base/keys.h"
#include "base/scancodes.h"

namespace {
EMU_Key KeyOf(const PcKey& key) { return EMU_Key{key.make, key.grey, 0}; }

// The CR is taken off the end as well, so scripts with CR LF line ends parse like others.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Trims s at both ends, then cuts off its first word. The blank after the word stays at the front
// of s, which the "type" action counts on to tell the separator from blanks to be typed.
std::string_view NextWord(std::string_view& s) {
  s = Trim(s);
  std::size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// Gives a number only if all of s belongs to it: "12a", "", a sign before an unsigned number and a
// value beyond T's range all give nothing.
template <typename T>
std::optional<T> ParseNumber(std::string_view s, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Both events fall in the same frame. Events play in the order they are added, so the down has to
// go in first.
void AddTap(std::vector<EMU_ScriptEvent>& events, std::uint32_t frame, EMU_Key key) {
  events.push_back({frame, EMU_ScriptEvent::Kind::Down, key});
  events.push_back({frame, EMU_ScriptEvent::Kind::Up, key});
}

// The "type" action: each character a tap, shifted ones inside Left Shift.
bool AddTyping(std::vector<EMU_ScriptEvent>& events, std::uint32_t frame, std::string_view text,
               std::string* bad) {
  // Shift goes down and up again around each shifted character, so no shift is left held for the
  // next one or at the end of the text.
  const EMU_Key shift{kScanLShift, false, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that is the last character has nothing to escape and is typed as itself.
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      // 0 stands for "not one of the three keys": the letter is then a second backslash, which
      // goes on below as an ordinary character, or an error.
      const std::uint8_t make = e == 'n'   ? kScanEnter
                                : e == 'b' ? kScanBackspace
                                : e == 'e' ? kScanEsc
                                           : 0;
      if (make != 0) {
        AddTap(events, frame, {make, false, 0});
        continue;
      }
      if (e != '\\') {
        *bad = std::string("unknown escape '\\") + e + "'";
        return false;
      }
      c = '\\';
    }
    const PcKeyTyping typing = KEYS_Typing(c);
    if (typing.key == nullptr) {
      *bad = std::string("cannot type '") + c + "'";
      return false;
    }
    if (typing.shift) events.push_back({frame, EMU_ScriptEvent::Kind::Down, shift});
    AddTap(events, frame, KeyOf(*typing.key));
    if (typing.shift) events.push_back({frame, EMU_ScriptEvent::Kind::Up, shift});
  }
  return true;
}

// "0xNN": a byte in two hex digits.
std::optional<std::uint8_t> HexByte(std::string_view text) {
  // Exactly four characters, so "0x5" and "0x123" are refused and two digits can never overflow
  // the byte.
  if (text.size() != 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  return ParseNumber<std::uint8_t>(text.substr(2), 16);
}

std::string HexName(std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4U] + kDigits[byte & 0xFU];
}
}  // namespace

std::optional<EMU_Key> EMU_KeyByName(std::string_view name) {
  // Names go first, then the plain code, then the grey one. The lengths keep the last two apart:
  // "0xE0" is the plain code E0, "0xE01C" is code 1C with the grey flag.
  if (const PcKey* key = KEYS_ByName(name)) return KeyOf(*key);
  if (const auto code = HexByte(name)) return EMU_Key{*code, false, 0};
  // "0xE0NN": a code no named key has, sent with the grey keys' prefix.
  if (name.size() == 6 && (name.substr(2, 2) == "E0" || name.substr(2, 2) == "e0")) {
    // Drops the E0 from the middle, so "0xE01C" becomes "0x1C" and HexByte checks the prefix and
    // the digits.
    const std::string plain = std::string(name.substr(0, 2)) + std::string(name.substr(4));
    if (const auto code = HexByte(plain)) return EMU_Key{*code, true, 0};
  }
  return std::nullopt;
}

// The way back from EMU_KeyByName, used for replay lines: a code without a name is written as
// "0x5A", or "0xE05A" if grey. The layout character is not part of the name and is written apart
// from it.
std::string EMU_KeyName(EMU_Key key) {
  if (const PcKey* named = KEYS_ByCode(key.make, key.grey)) return std::string(named->name);
  const std::string hex = HexName(key.make);
  return key.grey ? "0xE0" + hex.substr(2) : hex;
}

std::string EMU_LayoutCharName(char layoutChar) {
  // Two hex digits, as HexByte wants them after a key name: 'a' gives 0x61. A blank or # written
  // as itself would be lost as a separator or a comment.
  return HexName(static_cast<std::uint8_t>(layoutChar));
}

// Takes the text line by line and stops at the first line it cannot parse. Nothing is then
// returned, not even the events of the lines before it.
std::optional<std::vector<EMU_ScriptEvent>> EMU_ParseScript(std::string_view text,
                                                            std::string* error) {
  std::vector<EMU_ScriptEvent> events;
  std::uint32_t lastFrame = 0;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line without a line feed is accepted here, unlike in a replay.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    // Returns nullopt, which becomes the function's own empty result, so each refusal is a single
    // return.
    auto fail = [&](const std::string& what) {
      *error = "script line " + std::to_string(lineNumber) + ": " + what;
      return std::nullopt;
    };
    std::string_view rest = line;
    const std::string_view frameWord = NextWord(rest);
    if (frameWord.empty() || frameWord[0] == '#') continue;
    const auto frame = ParseNumber<std::uint32_t>(frameWord);
    if (!frame) return fail("bad frame number '" + std::string(frameWord) + "'");
    // Several lines may share a frame and play in their written order, but going back is refused:
    // EMU_PlayEvents stops at the first later frame and would deliver an earlier one behind it too
    // late.
    if (*frame < lastFrame)
      return fail("frame " + std::to_string(*frame) + " is before frame " +
                  std::to_string(lastFrame));
    lastFrame = *frame;
    const std::string_view action = NextWord(rest);
    // Taken before the test for leftovers below, because a # in the text is a character to type
    // and not the start of a comment.
    if (action == "type") {
      // The text is the rest of the line after one separating blank.
      std::string_view typed = rest;
      if (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
      while (!typed.empty() && typed.back() == '\r') typed.remove_suffix(1);
      std::string bad;
      if (!AddTyping(events, *frame, typed, &bad)) return fail(bad);
      continue;
    }
    const std::string_view argument = NextWord(rest);
    // down and tap may name the character the host's layout gives the key.
    std::optional<std::uint8_t> layoutChar;
    if (action == "down" || action == "tap") {
      // Tried on a copy: if the next word is not a byte in hex, rest still has it, and the test
      // for leftovers accepts it as a comment or names it in the error.
      std::string_view after = rest;
      layoutChar = HexByte(NextWord(after));
      if (layoutChar) rest = after;
    }
    std::string_view trailing = Trim(rest);
    if (!trailing.empty() && trailing[0] != '#')
      return fail("unexpected '" + std::string(trailing) + "'");
    if (action == "quit") {
      if (!argument.empty() && argument[0] != '#') return fail("quit takes no argument");
      events.push_back({*frame, EMU_ScriptEvent::Kind::Quit, {}});
      continue;
    }
    if (action == "clock") {
      const auto units = ParseNumber<std::uint64_t>(argument);
      if (!units) return fail("clock takes a step in units, not '" + std::string(argument) + "'");
      events.push_back({*frame, EMU_ScriptEvent::Kind::Clock, {}, *units});
      continue;
    }
    if (action != "down" && action != "up" && action != "tap") {
      return fail(action.empty() ? "missing action"
                                 : "unknown action '" + std::string(action) + "'");
    }
    if (argument.empty()) return fail("missing key name");
    auto key = EMU_KeyByName(argument);
    if (!key) return fail("unknown key '" + std::string(argument) + "'");
    // A byte above 0x7F may become a negative char; EMU_LayoutCharName turns it back into the same
    // byte.
    if (layoutChar) key->layoutChar = static_cast<char>(*layoutChar);
    if (action == "tap") {
      AddTap(events, *frame, *key);
    } else {
      events.push_back({*frame,
                        action == "down" ? EMU_ScriptEvent::Kind::Down : EMU_ScriptEvent::Kind::Up,
                        *key});
    }
  }
  return events;
}

bool EMU_FrameList::Contains(std::uint32_t frame) const {
  for (const auto& [first, last] : ranges) {
    // Both ends belong to the range. The ranges are searched in turn, so they may overlap and
    // stand in any order.
    if (frame >= first && frame <= last) return true;
  }
  return false;
}

// "5,10-20" gives the ranges 5 to 5 and 10 to 20. Each item needs its number, so an empty text, a
// comma at the end, "10-" and "20-10" refuse the whole list.
std::optional<EMU_FrameList> EMU_ParseFrameList(std::string_view text) {
  EMU_FrameList list;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = ParseNumber<std::uint32_t>(item.substr(0, dash));
    const auto last =
        dash == std::string_view::npos ? first : ParseNumber<std::uint32_t>(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    list.ranges.emplace_back(*first, *last);
    if (comma == std::string_view::npos) return list;
    text.remove_prefix(comma + 1);
  }
}

bool EMU_PlayEvents(const std::vector<EMU_ScriptEvent>& events, std::size_t* next,
                    std::uint32_t frame, std::uint64_t* clockStep) {
  bool quit = false;
  // Events of frames already past are played too, so a host that skips frames loses none. Each is
  // played once, as *next moves on for good.
  while (*next < events.size() && events[*next].frame <= frame) {
    const EMU_ScriptEvent& e = events[(*next)++];
    if (e.kind == EMU_ScriptEvent::Kind::Quit) {
      // Only noted, so that the events still due are played before the caller hears of the quit.
      // Of several clock events due, the last one's step stands.
      quit = true;
    } else if (e.kind == EMU_ScriptEvent::Kind::Clock) {
      *clockStep = e.units;
    } else {
      EMU_KeyEvent(e.key, e.kind == EMU_ScriptEvent::Kind::Down);
    }
  }
  return quit;
}
