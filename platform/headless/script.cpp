// Key scripts, "<frame> <action> [<argument>]" a line, and frame lists.
#include "platform/headless/script.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace {
// Turns a key script into timed key events, and a frame list into ranges of frames. HL_ParseScript
// cuts the text into lines and words, finds keys through HL_KeyByName, or through KeyOfChar for
// typed text, and appends the presses and releases to one vector. Frame numbers may not go down
// from line to line, so the events come out in playing order without a sort. The first mistake
// ends the parse with a message and no events at all.
struct NamedKey {
  std::string_view name;
  std::uint8_t make;
  // Tells apart keys that share a make code: Up and KP8 are both 0x48, Enter and KPEnter both
  // 0x1C.
  bool grey;
};

// Names match exactly, capitals included. Letters and digits are absent because HL_KeyByName works
// them out from the tables below.
constexpr NamedKey kNamedKeys[] = {
    {"Esc", 0x01, false},       {"Enter", 0x1C, false},      {"Space", 0x39, false},
    {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},        {"LCtrl", 0x1D, false},
    {"RCtrl", 0x1D, true},      {"LAlt", 0x38, false},       {"RAlt", 0x38, true},
    {"LShift", 0x2A, false},    {"RShift", 0x36, false},     {"CapsLock", 0x3A, false},
    {"Up", 0x48, true},         {"Down", 0x50, true},        {"Left", 0x4B, true},
    {"Right", 0x4D, true},      {"Insert", 0x52, true},      {"Delete", 0x53, true},
    {"Home", 0x47, true},       {"End", 0x4F, true},         {"PageUp", 0x49, true},
    {"PageDown", 0x51, true},   {"KP0", 0x52, false},        {"KP1", 0x4F, false},
    {"KP2", 0x50, false},       {"KP3", 0x51, false},        {"KP4", 0x4B, false},
    {"KP5", 0x4C, false},       {"KP6", 0x4D, false},        {"KP7", 0x47, false},
    {"KP8", 0x48, false},       {"KP9", 0x49, false},        {"KPEnter", 0x1C, true},
    {"KPDivide", 0x35, true},   {"KPMultiply", 0x37, false}, {"KPMinus", 0x4A, false},
    {"KPPlus", 0x4E, false},    {"KPPeriod", 0x53, false},   {"Minus", 0x0C, false},
    {"Equals", 0x0D, false},    {"LBracket", 0x1A, false},   {"RBracket", 0x1B, false},
    {"Semicolon", 0x27, false}, {"Quote", 0x28, false},      {"Backquote", 0x29, false},
    {"Backslash", 0x2B, false}, {"Comma", 0x33, false},      {"Period", 0x34, false},
    {"Slash", 0x35, false},     {"NumLock", 0x45, false},    {"ScrollLock", 0x46, false},
    {"F1", 0x3B, false},        {"F2", 0x3C, false},         {"F3", 0x3D, false},
    {"F4", 0x3E, false},        {"F5", 0x3F, false},         {"F6", 0x40, false},
    {"F7", 0x41, false},        {"F8", 0x42, false},         {"F9", 0x43, false},
    {"F10", 0x44, false},       {"F11", 0x57, false},        {"F12", 0x58, false},
};

// The letters in keyboard order, paired by index with kLetterMakes: q is at 0 and gives 0x10, a is
// at 10 and gives 0x1E, z is at 19 and gives 0x2C. Change both together.
constexpr std::string_view kLetterRows = "qwertyuiopasdfghjklzxcvbnm";
constexpr std::array<std::uint8_t, 26> kLetterMakes = {
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

std::optional<HL_Key> LetterKey(char c) {
  const std::size_t at = kLetterRows.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return HL_Key{kLetterMakes[at], false};
}

// The key and shift state that type a character on a US keyboard.
std::optional<std::pair<HL_Key, bool>> KeyOfChar(char c) {
  if (c >= 'a' && c <= 'z') return std::pair{*LetterKey(c), false};
  if (c >= 'A' && c <= 'Z') return std::pair{*LetterKey(static_cast<char>(c - 'A' + 'a')), true};
  // The two strings and kMakes share one index: the double quote is at 15 in kShifted, so it is
  // key 0x28 with shift. Space stands in both strings and is found in kPlain first, so it needs no
  // shift.
  static constexpr std::string_view kPlain = "1234567890-=[];'`\\,./ ";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>? ";
  static constexpr std::array<std::uint8_t, 22> kMakes = {
      0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
      0x0D, 0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, 0x39};
  if (const std::size_t at = kPlain.find(c); at != std::string_view::npos) {
    return std::pair{HL_Key{kMakes[at], false}, false};
  }
  if (const std::size_t at = kShifted.find(c); at != std::string_view::npos) {
    return std::pair{HL_Key{kMakes[at], false}, true};
  }
  return std::nullopt;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Cuts the first word off s and leaves s at the blank after it, which the type action relies on.
// Both ends of s are trimmed first, so blanks at the end go with the first call. An empty result
// means no word is left.
std::string_view NextWord(std::string_view& s) {
  s = Trim(s);
  std::size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// The whole of s must be the number: a sign (for the unsigned types used here), trailing letters
// or a value too big for T give nothing. from_chars takes no 0x prefix, so the caller with base 16
// cuts it off.
template <typename T>
std::optional<T> ParseNumber(std::string_view s, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Both events carry the same frame, so their order in the vector alone puts the press before the
// release.
void AddTap(std::vector<HL_Event>& events, std::uint32_t frame, HL_Key key) {
  events.push_back({frame, HL_Event::Kind::Down, key});
  events.push_back({frame, HL_Event::Kind::Up, key});
}

// The "type" action: each character a tap, shifted ones inside Left Shift.
bool AddTyping(std::vector<HL_Event>& events, std::uint32_t frame, std::string_view text,
               std::string* bad) {
  const HL_Key shift{0x2A, false};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash as the last character has nothing to escape and is typed as itself.
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      // The escapes n, b and e are the Enter, Backspace and Esc keys; 0 marks another character,
      // of which only a second backslash is accepted.
      const std::uint8_t make = e == 'n' ? 0x1C : e == 'b' ? 0x0E : e == 'e' ? 0x01 : 0;
      if (make != 0) {
        AddTap(events, frame, {make, false});
        continue;
      }
      if (e != '\\') {
        *bad = std::string("unknown escape '\\") + e + "'";
        return false;
      }
      c = '\\';
    }
    const auto key = KeyOfChar(c);
    if (!key) {
      *bad = std::string("cannot type '") + c + "'";
      return false;
    }
    // Shift is pressed and released around each character on its own: "AB" gives eight events,
    // four for each letter.
    if (key->second) events.push_back({frame, HL_Event::Kind::Down, shift});
    AddTap(events, frame, key->first);
    if (key->second) events.push_back({frame, HL_Event::Kind::Up, shift});
  }
  return true;
}
}  // namespace

std::optional<HL_Key> HL_KeyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return HL_Key{k.make, k.grey};
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    return LetterKey(static_cast<char>(name[0] - 'A' + 'a'));
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return KeyOfChar(name[0])->first;
  // Exactly two hex digits: 0x1C passes, 0x5 does not. grey is false for a raw code, so KPEnter
  // can be had by name only.
  if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    if (const auto code = ParseNumber<std::uint8_t>(name.substr(2), 16)) {
      return HL_Key{*code, false};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<HL_Event>> HL_ParseScript(std::string_view text, std::string* error) {
  std::vector<HL_Event> events;
  std::uint32_t lastFrame = 0;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    auto fail = [&](const std::string& what) {
      *error = "script line " + std::to_string(lineNumber) + ": " + what;
      return std::nullopt;
    };
    std::string_view rest = line;
    const std::string_view frameWord = NextWord(rest);
    // Skipped lines were counted already, so messages give the line's true place in the text.
    if (frameWord.empty() || frameWord[0] == '#') continue;
    const auto frame = ParseNumber<std::uint32_t>(frameWord);
    if (!frame) return fail("bad frame number '" + std::string(frameWord) + "'");
    if (*frame < lastFrame)
      return fail("frame " + std::to_string(*frame) + " is before frame " +
                  std::to_string(lastFrame));
    lastFrame = *frame;
    const std::string_view action = NextWord(rest);
    // Taken before an argument is split off, because the typed text may hold blanks and #.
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
    std::string_view trailing = Trim(rest);
    // A comment may follow the key: "10 tap A # fire" passes, "10 tap A B" fails with unexpected
    // 'B'.
    if (!trailing.empty() && trailing[0] != '#')
      return fail("unexpected '" + std::string(trailing) + "'");
    if (action == "quit") {
      if (!argument.empty() && argument[0] != '#') return fail("quit takes no argument");
      events.push_back({*frame, HL_Event::Kind::Quit, {}});
      continue;
    }
    if (action != "down" && action != "up" && action != "tap") {
      return fail(action.empty() ? "missing action"
                                 : "unknown action '" + std::string(action) + "'");
    }
    if (argument.empty()) return fail("missing key name");
    const auto key = HL_KeyByName(argument);
    if (!key) return fail("unknown key '" + std::string(argument) + "'");
    if (action == "tap") {
      AddTap(events, *frame, *key);
    } else {
      events.push_back(
          {*frame, action == "down" ? HL_Event::Kind::Down : HL_Event::Kind::Up, *key});
    }
  }
  return events;
}

// Both ends count, and the ranges may overlap or come in any order, since they are tried in turn.
bool HL_FrameList::Contains(std::uint32_t frame) const {
  for (const auto& [first, last] : ranges) {
    if (frame >= first && frame <= last) return true;
  }
  return false;
}

std::optional<HL_FrameList> HL_ParseFrameList(std::string_view text) {
  HL_FrameList list;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    // A single number is a range of one frame: "1,5-9" gives 1 to 1 and 5 to 9.
    const auto first = ParseNumber<std::uint32_t>(item.substr(0, dash));
    const auto last =
        dash == std::string_view::npos ? first : ParseNumber<std::uint32_t>(item.substr(dash + 1));
    // One bad item refuses the whole list: 5-3, 3- or the empty item after a last comma. An empty
    // text fails as well.
    if (!first || !last || *last < *first) return std::nullopt;
    list.ranges.emplace_back(*first, *last);
    if (comma == std::string_view::npos) return list;
    text.remove_prefix(comma + 1);
  }
}
