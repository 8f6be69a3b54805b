// The one-line entry boxes for a text or a number, and the name entry that
// asks both players for their pilot names.
#include <charconv>
#include <string>

#include "duel/player.h"
#include "gfx/sprite.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "shell/settings.h"
#include "shell/ui.h"

namespace {
constexpr std::uint8_t kCharBackspace = 8;
constexpr std::uint8_t kCharEnter = 13;
constexpr std::uint8_t kCharEsc = 27;

constexpr std::uint8_t kBoxBackground = 103;
constexpr std::uint8_t kBoxOutline = 100;
constexpr std::uint8_t kBoxInk = 108;

constexpr std::uint16_t kBlinkShown = 25;  // frames with the cursor of each 51
constexpr std::uint16_t kBlinkLast = 50;

constexpr std::uint8_t kNameLimit = 10;
constexpr std::uint8_t kDigitLimit = 5;
constexpr std::uint32_t kNumberLimit = 65535;  // what the 16-bit result can hold

enum class BoxKind { Letters, Digits };

std::uint32_t DecimalValue(std::string_view digits) {
  std::uint32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;  // an empty text reads as 0
}

// Whether the box takes the character (already made a capital) onto the text.
bool Accepts(BoxKind kind, const String& text, char c) {
  if (kind == BoxKind::Letters) {
    return (c == ' ' || (c >= 'A' && c <= 'Z')) && text.length < kNameLimit;
  }
  if (c < '0' || c > '9' || text.length >= kDigitLimit) return false;
  // A digit that would take the number past 65535 is ignored like a sixth one.
  std::string longer(text.View());
  longer += c;
  return DecimalValue(longer) <= kNumberLimit;
}

void DrawBackground(std::int16_t x, std::int16_t y) {
  VGA_FillRect(x, y, static_cast<std::int16_t>(x + 200), static_cast<std::int16_t>(y + 11),
               kBoxBackground);
}

// Runs the box until Enter or Esc; the text is edited in place, and the last
// character read (13 or 27) is returned.
std::uint8_t RunBox(BoxKind kind, String& text, std::int16_t x, std::int16_t y) {
  DrawBackground(x, y);
  VGA_SetColour(kBoxOutline);
  VGA_FrameRect(static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1),
                static_cast<std::int16_t>(x + 201), static_cast<std::int16_t>(y + 12));
  VGA_SetColour(kBoxInk);  // text and cursor; it stays set after the box
  std::uint16_t blink = 0;
  std::uint8_t last = 0;
  bool scanFollows = false;  // the previous read was a key without a character
  do {
    VGA_DrawText8(static_cast<std::int16_t>(x + 2), static_cast<std::int16_t>(y + 2), text.View());
    if (blink < kBlinkShown) {
      const int cursorX = x + 2 + 8 * text.length;
      VGA_HLine(static_cast<std::int16_t>(cursorX), static_cast<std::int16_t>(cursorX + 7),
                static_cast<std::int16_t>(y + 9));
    }
    VGA_Present();
    DrawBackground(x, y);
    if (KBD_KeyWaiting()) {
      last = KBD_ReadChar();
      // A cursor or function key reads as 0 and then as its scan code; the
      // scan code is no character, so Up does not type an "H".
      const bool isScan = scanFollows;
      scanFollows = !isScan && last == 0;
      if (isScan) last = 0;
      if (last >= 'a' && last <= 'z') last = static_cast<std::uint8_t>(last - 'a' + 'A');
      const char c = static_cast<char>(last);
      if (last == kCharBackspace) {
        if (text.length > 0) --text.length;
      } else if (Accepts(kind, text, c)) {
        text.chars[text.length++] = c;
      }
    }
    blink = blink >= kBlinkLast ? 0 : static_cast<std::uint16_t>(blink + 1);
  } while (last != kCharEnter && last != kCharEsc);
  return last;
}
}  // namespace

String UI_EditText(const String& initial, std::int16_t x, std::int16_t y) {
  String text = initial;
  return RunBox(BoxKind::Letters, text, x, y) == kCharEnter ? text : String();
}

std::uint16_t UI_EditNumber(std::uint16_t initial, std::int16_t x, std::int16_t y) {
  String text(std::to_string(initial));
  if (RunBox(BoxKind::Digits, text, x, y) != kCharEnter) return initial;
  return static_cast<std::uint16_t>(DecimalValue(text.View()));
}

void UI_EnterNames() {
  for (std::size_t i = 0; i < Players.size(); ++i) {
    SHELL_Show(Screen::Names, static_cast<std::uint8_t>(i));
    SPR_Clear();
    const std::string prompt = "Enter Player " + std::to_string(i + 1) + " Name";
    VGA_DrawTextShaded(55, 60, prompt, 105);
    Player& player = Players[i];
    const String typed = UI_EditText(String(player.name.View()), 55, 70);
    if (typed.length != 0) player.name.Assign(typed.View());  // an empty name is never taken
  }
}
