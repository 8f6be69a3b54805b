#include "platform/host/note_mark.h"

#include <algorithm>

#include "platform/host/canvas.h"

namespace {
constexpr std::uint32_t kStripColour = 0xFF101018;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
}  // namespace

void HOST_DrawNoteMark(std::string_view text, std::uint32_t* out, std::size_t pitch, int width,
                       int height) {
  if (out == nullptr || width <= 0 || height <= 0 || text.empty()) return;
  const HOST_Canvas c{out, pitch, width, height};
  const int unit = HOST_Unit(c);
  // The words shrink to fit a narrow picture rather than run off it.
  int scale = unit;
  while (scale > 1 && HOST_TextWidth(text, scale) + 8 * unit > width) --scale;
  const int stripHeight = kHostGlyph * scale + 4 * unit;
  HOST_Fill(c, 0, 0, width, stripHeight, kStripColour);
  HOST_Text(c, std::max(0, (width - HOST_TextWidth(text, scale)) / 2), 2 * unit, text, scale,
            kTextColour);
}
