// The picture without a renderer: scaled by the game straight into the
// window's own surface (shared memory with the X server), and only the
// output rows that show a picture row that changed since the last present
// are scaled and sent. The black bars are painted when the surface is new
// or the window lost its pixels.
#include <cstring>
#include <vector>

#include "base/screen.h"
#include "platform/host/argb.h"
#include "platform/host/scale.h"
#include "platform/sdl/present.h"

namespace {
constexpr int kTextureLimit = 4096;  // as large as the GPU path enlarges

struct Surface {
  SDL_Surface* drawn = nullptr;  // the surface drawn last, with its size
  int drawnWidth = 0;
  int drawnHeight = 0;
  SDL_Surface* staging = nullptr;  // 32-bit ARGB, for a surface of another layout
  HOST_Scaler scaler;
  // What the surface shows, to find the rows that changed.
  bool showing = false;
  bool sendWhole = false;  // the bars too are to be sent to the screen
  bool marked = false;     // the surface shows a mark
  std::array<std::uint8_t, 768> registers{};
  std::array<std::uint8_t, kScreenBytes> pixels{};
  std::vector<SDL_Rect> bands;  // the rows drawn this time, as rectangles
};
Surface surface;

int FactorX(const SDL_Rect& place) {
  return WINDOW_WholeFactor(place.w, kScreenWidth, kTextureLimit);
}
int FactorY(const SDL_Rect& place) {
  return WINDOW_WholeFactor(place.h, kScreenHeight, kTextureLimit);
}

// The surface's pixels as 32-bit xRGB, or nothing for any other layout.
bool DirectLayout(const SDL_Surface* target) {
  const std::uint32_t format = target->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// A new surface (the first, or one after a change of size) is all black, and
// the scaler and the staging surface follow its place's size. Until that
// has worked the surface counts as not drawn, so the next present tries
// again rather than write into a surface of another layout or size.
bool PrepareSurface(SDL_Surface* target, const SDL_Rect& place) {
  surface.drawn = nullptr;
  surface.showing = false;
  surface.sendWhole = true;
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  HOST_PrepareScaler(&surface.scaler, place.w, place.h, FactorX(place), FactorY(place));
  if (surface.staging != nullptr) SDL_FreeSurface(surface.staging);
  surface.staging = nullptr;
  if (!DirectLayout(target)) {
    surface.staging =
        SDL_CreateRGBSurfaceWithFormat(0, place.w, place.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface.staging == nullptr) return false;
    SDL_SetSurfaceBlendMode(surface.staging, SDL_BLENDMODE_NONE);
  }
  surface.drawn = target;
  surface.drawnWidth = target->w;
  surface.drawnHeight = target->h;
  return true;
}

// Which of the picture's rows differ from what the surface shows. A mark
// may cover all of them, and so may its removal.
std::array<bool, kScreenHeight> ChangedRows(const WINDOW_Display& display, bool marked) {
  std::array<bool, kScreenHeight> changed{};
  const bool all =
      !surface.showing || surface.registers != display.vga.registers || marked || surface.marked;
  for (std::size_t y = 0; y < kScreenHeight; ++y) {
    changed[y] = all || std::memcmp(surface.pixels.data() + y * kScreenWidth,
                                    display.vga.video.data() + y * kScreenWidth, kScreenWidth) != 0;
  }
  return changed;
}

// The runs of output rows that show a changed row, as rectangles of the place.
void FindBands(const std::array<bool, kScreenHeight>& changed, const SDL_Rect& place) {
  surface.bands.clear();
  const std::vector<HOST_Tap>& rows = surface.scaler.rows;
  const auto touched = [&](std::size_t y) {
    return changed[rows[y].first] || changed[rows[y].second];
  };
  for (std::size_t y = 0; y < rows.size();) {
    if (!touched(y)) {
      ++y;
      continue;
    }
    const std::size_t first = y;
    while (y < rows.size() && touched(y)) ++y;
    surface.bands.push_back(
        SDL_Rect{place.x, place.y + static_cast<int>(first), place.w, static_cast<int>(y - first)});
  }
}

// Scales the bands into the surface, or into the staging surface and then
// converted into the surface; the mark over all of the place.
bool ScaleBands(const WINDOW_Display& display, SDL_Surface* target, const SDL_Rect& place,
                WINDOW_Mark mark) {
  SDL_Surface* into = surface.staging != nullptr ? surface.staging : target;
  if (SDL_MUSTLOCK(into) && SDL_LockSurface(into) != 0) return false;
  const auto pitch = static_cast<std::size_t>(into->pitch) / sizeof(std::uint32_t);
  std::uint32_t* origin = static_cast<std::uint32_t*>(into->pixels);
  if (into == target) origin += static_cast<std::size_t>(place.y) * pitch + place.x;
  const std::array<std::uint32_t, 256> colours = HOST_ArgbColours(display.vga.registers.data());
  for (const SDL_Rect& band : surface.bands) {
    const int first = band.y - place.y;
    HOST_Scale(&surface.scaler, display.vga.video.data(), colours, origin, pitch, first,
               first + band.h);
  }
  if (mark != nullptr) mark(origin, pitch, place.w, place.h);
  if (SDL_MUSTLOCK(into)) SDL_UnlockSurface(into);
  if (into == target) return true;
  for (const SDL_Rect& band : surface.bands) {
    SDL_Rect from{0, band.y - place.y, band.w, band.h};
    SDL_Rect to = band;
    if (SDL_BlitSurface(surface.staging, &from, target, &to) != 0) return false;
  }
  return true;
}

// Draws the rows that changed since the last present and sends them to the
// screen; everything when the window lost its pixels or its surface is new.
void PresentOnSurface(SDL_Window* window, const WINDOW_Display& display, bool whole,
                      WINDOW_Mark mark) {
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr) return;
  const SDL_Rect place = WINDOW_PictureRect(target->w, target->h);
  if (place.w <= 0 || place.h <= 0) return;
  const bool fresh = target != surface.drawn || target->w != surface.drawnWidth ||
                     target->h != surface.drawnHeight;
  if ((fresh || whole) && !PrepareSurface(target, place)) return;
  if (surface.scaler.width != place.w || surface.scaler.height != place.h) return;
  FindBands(ChangedRows(display, mark != nullptr), place);
  if (!ScaleBands(display, target, place, mark)) {
    surface.showing = false;
    return;
  }
  surface.showing = true;
  surface.marked = mark != nullptr;
  surface.registers = display.vga.registers;
  surface.pixels = display.vga.video;
  if (surface.sendWhole) {
    if (SDL_UpdateWindowSurface(window) == 0) surface.sendWhole = false;
  } else if (!surface.bands.empty()) {
    SDL_UpdateWindowSurfaceRects(window, surface.bands.data(),
                                 static_cast<int>(surface.bands.size()));
  }
}
}  // namespace

void WINDOW_PresentSurface(SDL_Window* window, const WINDOW_Display& display, bool whole,
                           WINDOW_Mark mark) {
  PresentOnSurface(window, display, whole, mark);
}

void WINDOW_CloseSurface() {
  if (surface.staging != nullptr) SDL_FreeSurface(surface.staging);
  surface.staging = nullptr;
  surface.drawn = nullptr;
  surface.showing = false;
}
