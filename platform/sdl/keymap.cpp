// Host keys by physical position as the PC keyboard's keys, named as in the
// key table, which gives their set-1 make codes and which are grey keys.
#include <array>
#include <string_view>
#include <utility>

#include "base/keys.h"
#include "platform/sdl/window.h"

namespace {
// Translates an SDL key event into the emulated PC's key: a set-1 make code, a grey flag and a
// character. The code and flag come from the physical position, through a table indexed by
// scancode that is built while compiling from names in the shared key table. The character comes
// from the host's layout instead, so the two can name different letters. WINDOW_KeyOf joins both
// and gives nothing for a key the PC lacks.
struct Set1 {
  std::uint8_t make = 0;  // 0: the PC keyboard has no such key
  // Set 1 gives Enter and the keypad's Enter the same make code, so the flag is needed to tell
  // such pairs apart.
  bool grey = false;
};

// Letters and digits are absent because kSet1 fills them in by loops. Two scancodes may share a
// name, but a scancode listed twice would keep only its last name.
constexpr auto kHostKeys = std::to_array<std::pair<SDL_Scancode, std::string_view>>({
    {SDL_SCANCODE_ESCAPE, "Esc"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_LEFTBRACKET, "LBracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "RBracket"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_LCTRL, "LCtrl"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_LSHIFT, "LShift"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"},  // the same position on ISO keyboards
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_RSHIFT, "RShift"},
    {SDL_SCANCODE_KP_MULTIPLY, "KPMultiply"},
    {SDL_SCANCODE_LALT, "LAlt"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_KP_7, "KP7"},
    {SDL_SCANCODE_KP_8, "KP8"},
    {SDL_SCANCODE_KP_9, "KP9"},
    {SDL_SCANCODE_KP_MINUS, "KPMinus"},
    {SDL_SCANCODE_KP_4, "KP4"},
    {SDL_SCANCODE_KP_5, "KP5"},
    {SDL_SCANCODE_KP_6, "KP6"},
    {SDL_SCANCODE_KP_PLUS, "KPPlus"},
    {SDL_SCANCODE_KP_1, "KP1"},
    {SDL_SCANCODE_KP_2, "KP2"},
    {SDL_SCANCODE_KP_3, "KP3"},
    {SDL_SCANCODE_KP_0, "KP0"},
    {SDL_SCANCODE_KP_PERIOD, "KPPeriod"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"},
    {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
    {SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"},
    {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
    {SDL_SCANCODE_KP_ENTER, "KPEnter"},
    {SDL_SCANCODE_RCTRL, "RCtrl"},
    {SDL_SCANCODE_KP_DIVIDE, "KPDivide"},
    {SDL_SCANCODE_RALT, "RAlt"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_LGUI, "LMeta"},
    {SDL_SCANCODE_RGUI, "RMeta"},
    {SDL_SCANCODE_APPLICATION, "Menu"},
});

// Scancodes that no step below sets keep make 0, which WINDOW_KeyOf reads as no such key.
constexpr std::array<Set1, SDL_NUM_SCANCODES> kSet1 = [] {
  std::array<Set1, SDL_NUM_SCANCODES> t{};
  // A name the key table lacks stops the compiling here.
  auto set = [&t](SDL_Scancode key, std::string_view name) {
    // This runs during compilation, so KEYS_ByName has to stay constexpr.
    const PcKey& k = *KEYS_ByName(name);
    t[key] = {k.make, k.grey};
  };
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // SDL numbers the letter scancodes in a row from A: i = 2 pairs SDL_SCANCODE_C with "C".
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    set(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), kLetters.substr(i, 1));
  }
  constexpr std::string_view kDigits = "1234567890";  // SDL's order, as on the keyboard
  // The zero comes last: i = 9 gives SDL_SCANCODE_0 and "0".
  for (std::size_t i = 0; i < kDigits.size(); ++i) {
    set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), kDigits.substr(i, 1));
  }
  for (const auto& [key, name] : kHostKeys) set(key, name);
  return t;
}();

// The host layout's character for the key, where the BIOS should follow it.
char LayoutChar(SDL_Keycode sym) {
  // SDL's key codes for letters and digits equal their ASCII values, which makes the cast below
  // exact. Letters come out in lower case, as the key code ignores Shift.
  const bool letter = sym >= SDLK_a && sym <= SDLK_z;
  const bool digit = sym >= SDLK_0 && sym <= SDLK_9;
  if (letter || digit || sym == SDLK_SPACE) return static_cast<char>(sym);
  return 0;
}
}  // namespace

std::optional<EMU_Key> WINDOW_KeyOf(const SDL_Keysym& keysym) {
  // The scancode is used as an index next, so a value outside the table must be turned away first.
  if (keysym.scancode < 0 || keysym.scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  const Set1 code = kSet1[keysym.scancode];
  if (code.make == 0) return std::nullopt;
  // On a French layout the key at the Q position gives Q's make code with the character 'a'.
  return EMU_Key{code.make, code.grey, LayoutChar(keysym.sym)};
}
