// The title menu: logo, version, credit line and the item list over the
// drifting stars; Up and Down move the highlight, Enter picks the item.
#include <string_view>

#include "base/options.h"
#include "base/scancodes.h"
#include "gfx/jxv.h"
#include "gfx/sprite.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "shell/ui.h"

namespace {
constexpr std::string_view kVersion = "Ver. 1.2";
constexpr std::string_view kCredit = "STARDUEL - TWO SHIPS SHARE ONE KEYBOARD";
static_assert(kCredit.size() * 8 <= kScreenWidth, "the credit line fits one row of 8 by 8 text");

constexpr std::int16_t kLogoX = 100;
constexpr std::int16_t kLogoY = 20;
constexpr std::uint16_t kLogoWidth = 100;
constexpr std::uint16_t kLogoHeight = 50;

// The logo lives for one visit of the menu; it is released on every way out,
// also when the host ends the program in the middle of the menu.
struct LogoVisit {
  ImageSet images;
  LogoVisit() { JXV_Load("MEGALOGO.JXV", images); }
  ~LogoVisit() { JXV_Free(images); }
  LogoVisit(const LogoVisit&) = delete;
  LogoVisit& operator=(const LogoVisit&) = delete;
};

std::uint8_t MoveHighlight(std::uint8_t highlighted, std::uint8_t scan, std::uint8_t last) {
  if (scan == kScanUp) return highlighted == 0 ? last : static_cast<std::uint8_t>(highlighted - 1);
  if (scan == kScanDown)
    return highlighted >= last ? 0 : static_cast<std::uint8_t>(highlighted + 1);
  return highlighted;
}
}  // namespace

std::uint8_t UI_TitleMenu(std::int16_t x, std::int16_t y, const std::array<Text<30>, 6>& items,
                          std::uint8_t last, std::uint8_t initial) {
  const std::array<Text<30>, 6> labels = items;  // the screen's own copy
  if (last >= labels.size()) last = static_cast<std::uint8_t>(labels.size() - 1);
  const LogoVisit logo;
  std::uint8_t highlighted = initial;
  std::uint8_t scan = 0;
  do {
    STARS_Draw();
    SPR_PutSprite(kLogoX, kLogoY, JXV_Frame(logo.images, 0, kLogoWidth, kLogoHeight), kLogoWidth,
                  kLogoHeight);
    VGA_DrawTextShaded(0, 192, kCredit, 107);
    VGA_DrawTextShaded(0, 0, kVersion, 103);
    scan = KBD_ReadScan();
    highlighted = MoveHighlight(highlighted, scan, last);
    for (std::uint8_t i = 0; i <= last; ++i) {
      FONT_DrawText(x, static_cast<std::int16_t>(y + 8 * i), labels[i].View(),
                    i == highlighted ? 0 : 1);
    }
    if (RetraceOption != 0) VGA_WaitRetrace();
    VGA_Present();
    SPR_Clear();
    STARS_Move();
  } while (scan != kScanEnter);
  return highlighted;
}
