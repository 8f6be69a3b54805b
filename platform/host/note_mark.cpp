/*
 * Draws a short text, centred, on an opaque strip across the top of the picture. The text is split
 * into one or two lines at the canvas unit's scale, the letters then shrink until the wider line
 * fits, and the strip's height follows from both results.
 */
#include "platform/host/note_mark.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/host/canvas.h"

namespace {
constexpr std::uint32_t kStripColour = 0xFF101018;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;

// A note too wide for one line of the picture goes on two, broken at the
// space nearest its middle.
std::array<std::string_view, 2> Lines(std::string_view text, int scale, int room) {
  if (HOST_TextWidth(text, scale) <= room) return {text, {}};
  std::size_t best = std::string_view::npos;
  // The strict comparison keeps the earlier of two equally near spaces. In "AB CD EF" the middle
  // is 4 and the spaces at 2 and 5 lie 2 and 1 away, so the break is at 5.
  for (std::size_t i = text.find(' '); i != std::string_view::npos; i = text.find(' ', i + 1)) {
    const auto distance = [&](std::size_t at) {
      return at > text.size() / 2 ? at - text.size() / 2 : text.size() / 2 - at;
    };
    if (best == std::string_view::npos || distance(i) < distance(best)) best = i;
  }
  if (best == std::string_view::npos) return {text, {}};
  // The space at the break belongs to neither line.
  return {text.substr(0, best), text.substr(best + 1)};
}
}  // namespace

void HOST_DrawNoteMark(std::string_view text, std::uint32_t* out, std::size_t pitch, int width,
                       int height) {
  if (out == nullptr || width <= 0 || height <= 0 || text.empty()) return;
  const HOST_Canvas c{out, pitch, width, height};
  const int unit = HOST_Unit(c);
  const int room = width - 8 * unit;
  const std::array<std::string_view, 2> lines = Lines(text, unit, room);
  // What still does not fit shrinks rather than runs off the picture.
  int scale = unit;
  while (scale > 1 &&
         std::max(HOST_TextWidth(lines[0], scale), HOST_TextWidth(lines[1], scale)) > room) {
    --scale;
  }
  const int count = lines[1].empty() ? 1 : 2;
  // At unit 2 and scale 2 a line takes 20 rows, which makes the strip 24 rows high for one line
  // and 44 for two.
  const int lineHeight = kHostGlyph * scale + 2 * unit;
  HOST_Fill(c, 0, 0, width, count * lineHeight + 2 * unit, kStripColour);
  for (int i = 0; i < count; ++i) {
    const std::string_view line = lines[static_cast<std::size_t>(i)];
    // A line still too wide at scale 1 starts at the left edge, so its beginning stays readable
    // and its end is clipped.
    HOST_Text(c, std::max(0, (width - HOST_TextWidth(line, scale)) / 2), 2 * unit + i * lineHeight,
              line, scale, kTextColour);
  }
}

std::string HOST_NoteText(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
