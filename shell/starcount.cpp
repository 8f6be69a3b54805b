// The star count screen: Up and Down step the count with a wrap at 1 and
// 10000, Space types it into the number box, Enter leaves and rebuilds the
// starfield.
#include <string>

#include "base/scancodes.h"
#include "gfx/sprite.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "shell/settings.h"
#include "shell/ui.h"

namespace {
void DrawStarCountScreen() {
  FONT_DrawText(0, 0, "NUMBER OF STARS", 0);
  FONT_DrawText(0, 180, "PRESS SPACE TO MODIFY", 0);
  FONT_DrawText(0, 192, "PRESS ENTER TO ACCEPT", 0);
  VGA_DrawTextShaded(140, 92, std::to_string(StarCount), 10);
}

void ApplyStarCountKey(std::uint8_t scan) {
  switch (scan) {
    case kScanUp:
      StarCount = StarCount >= kMaxStars ? 1 : static_cast<std::uint16_t>(StarCount + 1);
      break;
    case kScanDown:
      StarCount = StarCount <= 1 ? kMaxStars : static_cast<std::uint16_t>(StarCount - 1);
      break;
    case kScanSpace: StarCount = UI_EditNumber(StarCount, 60, 90); break;
    default: break;  // Esc does not leave this screen
  }
}
}  // namespace

void UI_StarCount() {
  std::uint8_t scan = 0;
  do {
    scan = KBD_ReadScan();
    DrawStarCountScreen();  // the count before this frame's key
    ApplyStarCountKey(scan);
    VGA_Present();
    SPR_Clear();
  } while (scan != kScanEnter);
  if (StarCount == 0) StarCount = 1;
  // Always rebuilt, so leaving gives the stars new places even unchanged.
  STARS_Done();
  STARS_Init(StarCount);
}
