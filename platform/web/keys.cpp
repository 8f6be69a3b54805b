// The page's keys by physical position (KeyboardEvent.code) as the PC
// keyboard's keys, named as in the key table, which gives their set-1 make
// codes and which are grey keys (sent after the 0xE0 prefix).
#include "base/keys.h"

#include <array>
#include <utility>

#include "platform/web/web.h"

namespace {
// KeyA to KeyZ and Digit0 to Digit9 are the keys of the letter or digit.
constexpr auto kCodeKeys = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"Escape", "Esc"},
    {"Minus", "Minus"},
    {"Equal", "Equals"},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"BracketLeft", "LBracket"},
    {"BracketRight", "RBracket"},
    {"Enter", "Enter"},
    {"ControlLeft", "LCtrl"},
    {"Semicolon", "Semicolon"},
    {"Quote", "Quote"},
    {"Backquote", "Backquote"},
    {"ShiftLeft", "LShift"},
    {"Backslash", "Backslash"},
    {"Comma", "Comma"},
    {"Period", "Period"},
    {"Slash", "Slash"},
    {"ShiftRight", "RShift"},
    {"NumpadMultiply", "KPMultiply"},
    {"AltLeft", "LAlt"},
    {"Space", "Space"},
    {"CapsLock", "CapsLock"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"NumLock", "NumLock"},
    {"ScrollLock", "ScrollLock"},
    {"Numpad7", "KP7"},
    {"Numpad8", "KP8"},
    {"Numpad9", "KP9"},
    {"NumpadSubtract", "KPMinus"},
    {"Numpad4", "KP4"},
    {"Numpad5", "KP5"},
    {"Numpad6", "KP6"},
    {"NumpadAdd", "KPPlus"},
    {"Numpad1", "KP1"},
    {"Numpad2", "KP2"},
    {"Numpad3", "KP3"},
    {"Numpad0", "KP0"},
    {"NumpadDecimal", "KPPeriod"},
    {"IntlBackslash", "IntlBackslash"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"KanaMode", "KanaMode"},
    {"IntlRo", "IntlRo"},
    {"Convert", "Convert"},
    {"NonConvert", "NonConvert"},
    {"IntlYen", "IntlYen"},
    {"NumpadEnter", "KPEnter"},
    {"ControlRight", "RCtrl"},
    {"NumpadDivide", "KPDivide"},
    {"AltRight", "RAlt"},
    {"Home", "Home"},
    {"ArrowUp", "Up"},
    {"PageUp", "PageUp"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"End", "End"},
    {"ArrowDown", "Down"},
    {"PageDown", "PageDown"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"MetaLeft", "LMeta"},
    {"MetaRight", "RMeta"},
    {"ContextMenu", "Menu"},
});

// Looks up the right-hand name of every pair in the key table, which works at compile time only
// while KEYS_ByName stays constexpr. The left-hand codes are not checked: a misspelt one compiles
// and simply never matches.
constexpr bool EveryNameIsAKey() {
  for (const auto& [code, name] : kCodeKeys) {
    if (KEYS_ByName(name) == nullptr) return false;
  }
  return true;
}
// Without this a misspelt name would build, and its key would be turned away at run time by
// WEB_KeyOfCode.
static_assert(EveryNameIsAKey(), "a key name the key table lacks");

// The result views either the caller's own text (letters and digits) or a literal of the table, so
// it must not outlive the code passed in. An unlisted code gives an empty view.
std::string_view NameOfCode(std::string_view code) {
  // The length is tested first, which keeps code[3] within the text.
  const bool letter =
      code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z';
  const bool digit =
      code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9';
  // The last character is the key's name: "KeyQ" gives "Q", "Digit7" gives "7". "Numpad7" fails
  // both tests and finds "KP7" in the table below.
  if (letter || digit) return code.substr(code.size() - 1);
  for (const auto& [c, name] : kCodeKeys) {
    if (c == code) return name;
  }
  return {};
}
}  // namespace

// With nullopt WEB_HostKey returns 0 and passes nothing on to the PC.
std::optional<EMU_Key> WEB_KeyOfCode(std::string_view code) {
  const PcKey* key = KEYS_ByName(NameOfCode(code));
  if (key == nullptr) return std::nullopt;
  // A position does not tell the character, so WEB_HostKey sets layoutChar afterwards from
  // WEB_LayoutChar.
  return EMU_Key{key->make, key->grey, 0};
}

char WEB_LayoutChar(std::string_view key) {
  // Named keys such as "Enter" are longer than one byte, as is an accented letter in UTF-8; they
  // have no layout character here.
  if (key.size() != 1) return 0;
  const char c = key[0];
  // Shift and Caps Lock make no difference to a letter: "Q" and "q" both give 'q'.
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') return c;
  // Punctuation ends here, so a shifted digit that types "!" gives 0.
  return 0;
}
