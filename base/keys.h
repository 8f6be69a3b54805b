// The keys of the PC keyboard with the US layout, as scancode set 1 sends
// them: each key's name (as key scripts spell it), its make code, whether it
// is a grey key (sent after an 0xE0 prefix), and the characters it types.
// Every part that turns keys into codes, names or characters reads this one
// table: the script parser, the window's key map, the BIOS keyboard routine.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct PcKey {
  std::string_view name;
  std::uint8_t make;
  bool grey;
  char plain;    // typed without Shift, 0 for none; the keypad's with Num Lock on
  char shifted;  // typed with Shift held, 0 for none
};

// The main block comes first, then the keypad: a character that keys of both
// type is found on the main block's key.
inline constexpr auto kPcKeys = std::to_array<PcKey>({
    // The main block, the function keys and the keypad, without prefix.
    {"Esc", 0x01, false, 27, 27},
    {"1", 0x02, false, '1', '!'},
    {"2", 0x03, false, '2', '@'},
    {"3", 0x04, false, '3', '#'},
    {"4", 0x05, false, '4', '$'},
    {"5", 0x06, false, '5', '%'},
    {"6", 0x07, false, '6', '^'},
    {"7", 0x08, false, '7', '&'},
    {"8", 0x09, false, '8', '*'},
    {"9", 0x0A, false, '9', '('},
    {"0", 0x0B, false, '0', ')'},
    {"Minus", 0x0C, false, '-', '_'},
    {"Equals", 0x0D, false, '=', '+'},
    {"Backspace", 0x0E, false, 8, 8},
    {"Tab", 0x0F, false, 9, 0},
    {"Q", 0x10, false, 'q', 'Q'},
    {"W", 0x11, false, 'w', 'W'},
    {"E", 0x12, false, 'e', 'E'},
    {"R", 0x13, false, 'r', 'R'},
    {"T", 0x14, false, 't', 'T'},
    {"Y", 0x15, false, 'y', 'Y'},
    {"U", 0x16, false, 'u', 'U'},
    {"I", 0x17, false, 'i', 'I'},
    {"O", 0x18, false, 'o', 'O'},
    {"P", 0x19, false, 'p', 'P'},
    {"LBracket", 0x1A, false, '[', '{'},
    {"RBracket", 0x1B, false, ']', '}'},
    {"Enter", 0x1C, false, 13, 13},
    {"LCtrl", 0x1D, false, 0, 0},
    {"A", 0x1E, false, 'a', 'A'},
    {"S", 0x1F, false, 's', 'S'},
    {"D", 0x20, false, 'd', 'D'},
    {"F", 0x21, false, 'f', 'F'},
    {"G", 0x22, false, 'g', 'G'},
    {"H", 0x23, false, 'h', 'H'},
    {"J", 0x24, false, 'j', 'J'},
    {"K", 0x25, false, 'k', 'K'},
    {"L", 0x26, false, 'l', 'L'},
    {"Semicolon", 0x27, false, ';', ':'},
    {"Quote", 0x28, false, '\'', '"'},
    {"Backquote", 0x29, false, '`', '~'},
    {"LShift", 0x2A, false, 0, 0},
    {"Backslash", 0x2B, false, '\\', '|'},
    {"Z", 0x2C, false, 'z', 'Z'},
    {"X", 0x2D, false, 'x', 'X'},
    {"C", 0x2E, false, 'c', 'C'},
    {"V", 0x2F, false, 'v', 'V'},
    {"B", 0x30, false, 'b', 'B'},
    {"N", 0x31, false, 'n', 'N'},
    {"M", 0x32, false, 'm', 'M'},
    {"Comma", 0x33, false, ',', '<'},
    {"Period", 0x34, false, '.', '>'},
    {"Slash", 0x35, false, '/', '?'},
    {"RShift", 0x36, false, 0, 0},
    {"KPMultiply", 0x37, false, '*', '*'},
    {"LAlt", 0x38, false, 0, 0},
    {"Space", 0x39, false, ' ', ' '},
    {"CapsLock", 0x3A, false, 0, 0},
    {"F1", 0x3B, false, 0, 0},
    {"F2", 0x3C, false, 0, 0},
    {"F3", 0x3D, false, 0, 0},
    {"F4", 0x3E, false, 0, 0},
    {"F5", 0x3F, false, 0, 0},
    {"F6", 0x40, false, 0, 0},
    {"F7", 0x41, false, 0, 0},
    {"F8", 0x42, false, 0, 0},
    {"F9", 0x43, false, 0, 0},
    {"F10", 0x44, false, 0, 0},
    {"NumLock", 0x45, false, 0, 0},
    {"ScrollLock", 0x46, false, 0, 0},
    {"KP7", 0x47, false, '7', 0},
    {"KP8", 0x48, false, '8', 0},
    {"KP9", 0x49, false, '9', 0},
    {"KPMinus", 0x4A, false, '-', '-'},
    {"KP4", 0x4B, false, '4', 0},
    {"KP5", 0x4C, false, '5', 0},
    {"KP6", 0x4D, false, '6', 0},
    {"KPPlus", 0x4E, false, '+', '+'},
    {"KP1", 0x4F, false, '1', 0},
    {"KP2", 0x50, false, '2', 0},
    {"KP3", 0x51, false, '3', 0},
    {"KP0", 0x52, false, '0', 0},
    {"KPPeriod", 0x53, false, '.', 0},
    {"IntlBackslash", 0x56, false, 0, 0},  // beside Left Shift on ISO keyboards
    {"F11", 0x57, false, 0, 0},
    {"F12", 0x58, false, 0, 0},
    // Keys of Japanese keyboards.
    {"KanaMode", 0x70, false, 0, 0},
    {"IntlRo", 0x73, false, 0, 0},
    {"Convert", 0x79, false, 0, 0},
    {"NonConvert", 0x7B, false, 0, 0},
    {"IntlYen", 0x7D, false, 0, 0},
    // The grey keys: the cursor block, right Ctrl and Alt, keypad Enter and /,
    // the system keys.
    {"KPEnter", 0x1C, true, 13, 13},
    {"RCtrl", 0x1D, true, 0, 0},
    {"KPDivide", 0x35, true, '/', '/'},
    {"RAlt", 0x38, true, 0, 0},
    {"Home", 0x47, true, 0, 0},
    {"Up", 0x48, true, 0, 0},
    {"PageUp", 0x49, true, 0, 0},
    {"Left", 0x4B, true, 0, 0},
    {"Right", 0x4D, true, 0, 0},
    {"End", 0x4F, true, 0, 0},
    {"Down", 0x50, true, 0, 0},
    {"PageDown", 0x51, true, 0, 0},
    {"Insert", 0x52, true, 0, 0},
    {"Delete", 0x53, true, 0, 0},
    {"LMeta", 0x5B, true, 0, 0},
    {"RMeta", 0x5C, true, 0, 0},
    {"Menu", 0x5D, true, 0, 0},
});

// The key of that name, spelt exactly as in the table; nullptr for another.
constexpr const PcKey* KEYS_ByName(std::string_view name) {
  for (const PcKey& k : kPcKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// The key that sends the make code, with or without the prefix; nullptr for
// a code no key sends.
constexpr const PcKey* KEYS_ByCode(std::uint8_t make, bool grey) {
  for (const PcKey& k : kPcKeys) {
    if (k.make == make && k.grey == grey) return &k;
  }
  return nullptr;
}

// The make code of the key of that name; a name no key has does not compile.
consteval std::uint8_t KEYS_Make(std::string_view name) { return KEYS_ByName(name)->make; }

// How a printable character (space to '~') is typed: the key, and whether
// Shift is held around it. key is nullptr for every other character.
struct PcKeyTyping {
  const PcKey* key;
  bool shift;
};
constexpr PcKeyTyping KEYS_Typing(char c) {
  if (c < ' ' || c > '~') return {nullptr, false};
  for (const PcKey& k : kPcKeys) {
    if (k.plain == c) return {&k, false};
    if (k.shifted == c) return {&k, true};
  }
  return {nullptr, false};
}
