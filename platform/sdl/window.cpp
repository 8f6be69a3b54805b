// The game window. The 320 by 200 picture is shown at the 4:3 shape of a VGA
// monitor (pixels 1.2 times taller than wide): first enlarged by whole
// factors with nearest-neighbour sampling into an intermediate texture at
// least as large as the picture's place in the window, then scaled down to
// that place with linear filtering. Every source pixel thus keeps hard edges
// and the same size; only its border may blend into one row or column.
// Letterboxed in black when the window's shape differs.
//
// A GPU renderer does both steps with textures. Where the renderer would be
// SDL's software one, there is no renderer: the picture is scaled here,
// straight into the window's own surface (shared memory on X11), and only
// the rows that changed since the last present are scaled and sent again.
#include "platform/sdl/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/host/argb.h"
#include "platform/host/pause_mark.h"
#include "platform/host/png.h"
#include "platform/host/scale.h"

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
// The picture at its smallest whole size on a 4:3 screen.
constexpr int kBaseWidth = 320;
constexpr int kBaseHeight = 240;
constexpr int kLargestFactor = 4;  // at most 1280 by 960 at start
constexpr int kTitleBarAllowance = 48;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;  // the picture, one texel per pixel
  SDL_Texture* scaled = nullptr;  // the picture enlarged by whole factors
  int scaledWidth = 0;
  int scaledHeight = 0;
  bool shown = false;
  bool targets = false;  // the renderer can draw into textures
  int maxTexture = 4096;
  std::array<std::uint32_t, kScreenBytes> argb{};
};
Window win;

// Drawing into the window's surface, without a renderer.
struct Surface {
  bool used = false;
  SDL_Surface* drawn = nullptr;  // the surface drawn last, with its size
  int drawnWidth = 0;
  int drawnHeight = 0;
  SDL_Surface* staging = nullptr;  // 32-bit ARGB, for a surface of another layout
  HOST_Scaler scaler;
  // What the surface shows, to find the rows that changed.
  bool showing = false;
  bool sendWhole = false;  // the bars too are to be sent to the screen
  bool paused = false;     // the surface shows the pause mark
  std::array<std::uint8_t, 768> registers{};
  std::array<std::uint8_t, kScreenBytes> pixels{};
  std::vector<SDL_Rect> bands;  // the rows drawn this time, as rectangles
};
Surface surface;

// The largest whole multiple of 320 by 240 (up to 4) that fits the desktop.
int InitialFactor() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  int factor = kLargestFactor;
  while (factor > 1 &&
         (kBaseWidth * factor > usable.w || kBaseHeight * factor + kTitleBarAllowance > usable.h)) {
    --factor;
  }
  return factor;
}

bool CreateTextures() {
  win.source = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (win.source == nullptr) return false;
  SDL_SetTextureScaleMode(win.source, SDL_ScaleModeNearest);
  return true;
}

void DestroyTextures() {
  if (win.scaled != nullptr) SDL_DestroyTexture(win.scaled);
  if (win.source != nullptr) SDL_DestroyTexture(win.source);
  win.scaled = nullptr;
  win.source = nullptr;
  win.scaledWidth = win.scaledHeight = 0;
}

// The picture's place in the output: as large as fits at 4:3, centred.
SDL_Rect PictureRect(int outWidth, int outHeight) {
  SDL_Rect r{};
  if (outWidth * 3 > outHeight * 4) {
    r.h = outHeight;
    r.w = (outHeight * 4 + 1) / 3;
  } else {
    r.w = outWidth;
    r.h = (outWidth * 3 + 2) / 4;
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

// Whole factor that makes size at least target, within the texture limit.
int WholeFactor(int target, int size, int limit) {
  const int factor = std::max(1, (target + size - 1) / size);
  return std::clamp(factor, 1, std::max(1, limit / size));
}

// The whole factors of the enlarged picture for a place.
int FactorX(const SDL_Rect& place) { return WholeFactor(place.w, kWidth, win.maxTexture); }
int FactorY(const SDL_Rect& place) { return WholeFactor(place.h, kHeight, win.maxTexture); }

bool EnsureScaled(int width, int height) {
  if (win.scaled != nullptr && win.scaledWidth == width && win.scaledHeight == height) return true;
  if (win.scaled != nullptr) SDL_DestroyTexture(win.scaled);
  win.scaled = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 width, height);
  if (win.scaled == nullptr) {
    win.scaledWidth = win.scaledHeight = 0;
    return false;
  }
  SDL_SetTextureScaleMode(win.scaled, SDL_ScaleModeLinear);
  win.scaledWidth = width;
  win.scaledHeight = height;
  return true;
}

void UploadPicture(const WINDOW_Display& display, bool paused) {
  HOST_ToArgb(display.pixels.data(), display.registers.data(), win.argb.data());
  if (paused) HOST_DrawPauseMark(win.argb.data(), kWidth, kWidth, kHeight);
  SDL_UpdateTexture(win.source, nullptr, win.argb.data(), kWidth * 4);
}

// True when the renderer draws with OpenGL emulated on the processor (as
// under a virtual X server without a GPU): SDL's own software renderer then
// does the same work for a fraction of the processor time.
bool EmulatedOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name != nullptr ? info.name : "";
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* renderer_name = getString(kGlRenderer);
  if (renderer_name == nullptr) return false;
  const std::string gl(reinterpret_cast<const char*>(renderer_name));
  return gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
         gl.find("swrast") != std::string::npos;
}

bool IsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// A GPU renderer, or none when the pixels are better drawn here: when the
// renderer is SDL's software one, or OpenGL emulated on the processor (which
// the user did not ask for through SDL's own setting).
SDL_Renderer* CreateRenderer() {
  SDL_Renderer* renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(win.window, -1, 0);
  if (renderer == nullptr) return nullptr;
  const bool emulated = SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && EmulatedOpenGl(renderer);
  if (!emulated && !IsSoftware(renderer)) return renderer;
  SDL_DestroyRenderer(renderer);
  // SDL would otherwise show the surface through an OpenGL texture: on the
  // same emulated OpenGL, with its pool of threads.
  if (emulated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface.used = true;
  return nullptr;
}

// ---- drawing into the window's surface -----------------------------------------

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

// Which of the picture's rows differ from what the surface shows. The pause
// mark covers all of them, and so does its removal.
std::array<bool, kHeight> ChangedRows(const WINDOW_Display& display, bool paused) {
  std::array<bool, kHeight> changed{};
  const bool all =
      !surface.showing || surface.registers != display.registers || paused || surface.paused;
  for (std::size_t y = 0; y < kHeight; ++y) {
    changed[y] = all || std::memcmp(surface.pixels.data() + y * kWidth,
                                    display.pixels.data() + y * kWidth, kWidth) != 0;
  }
  return changed;
}

// The runs of output rows that show a changed row, as rectangles of the place.
void FindBands(const std::array<bool, kHeight>& changed, const SDL_Rect& place) {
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
// converted into the surface; the pause mark over all of the place.
bool ScaleBands(const WINDOW_Display& display, SDL_Surface* target, const SDL_Rect& place,
                bool paused) {
  SDL_Surface* into = surface.staging != nullptr ? surface.staging : target;
  if (SDL_MUSTLOCK(into) && SDL_LockSurface(into) != 0) return false;
  const auto pitch = static_cast<std::size_t>(into->pitch) / sizeof(std::uint32_t);
  std::uint32_t* origin = static_cast<std::uint32_t*>(into->pixels);
  if (into == target) origin += static_cast<std::size_t>(place.y) * pitch + place.x;
  const std::array<std::uint32_t, 256> colours = HOST_ArgbColours(display.registers.data());
  for (const SDL_Rect& band : surface.bands) {
    const int first = band.y - place.y;
    HOST_Scale(&surface.scaler, display.pixels.data(), colours, origin, pitch, first,
               first + band.h);
  }
  if (paused) HOST_DrawPauseMark(origin, pitch, place.w, place.h);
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
void PresentOnSurface(const WINDOW_Display& display, bool whole, bool paused) {
  SDL_Surface* target = SDL_GetWindowSurface(win.window);
  if (target == nullptr) return;
  const SDL_Rect place = PictureRect(target->w, target->h);
  if (place.w <= 0 || place.h <= 0) return;
  const bool fresh = target != surface.drawn || target->w != surface.drawnWidth ||
                     target->h != surface.drawnHeight;
  if ((fresh || whole) && !PrepareSurface(target, place)) return;
  if (surface.scaler.width != place.w || surface.scaler.height != place.h) return;
  FindBands(ChangedRows(display, paused), place);
  if (!ScaleBands(display, target, place, paused)) {
    surface.showing = false;
    return;
  }
  surface.showing = true;
  surface.paused = paused;
  surface.registers = display.registers;
  surface.pixels = display.pixels;
  if (surface.sendWhole) {
    if (SDL_UpdateWindowSurface(win.window) == 0) surface.sendWhole = false;
  } else if (!surface.bands.empty()) {
    SDL_UpdateWindowSurfaceRects(win.window, surface.bands.data(),
                                 static_cast<int>(surface.bands.size()));
  }
}
}  // namespace

bool WINDOW_Open(bool fullscreen, std::string* error) {
  const int factor = InitialFactor();
  const std::uint32_t full = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  win.window =
      SDL_CreateWindow("Starduel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kBaseWidth * factor, kBaseHeight * factor,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | full);
  if (win.window == nullptr) {
    *error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(win.window, kBaseWidth, kBaseHeight);
  win.renderer = CreateRenderer();
  if (surface.used) {
    if (SDL_GetWindowSurface(win.window) != nullptr) return true;
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    WINDOW_Close();
    return false;
  }
  if (win.renderer == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    WINDOW_Close();
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(win.renderer, &info) == 0) {
    win.targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    if (info.max_texture_width > 0) {
      win.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
    }
  }
  if (!CreateTextures()) {
    *error = std::string("cannot create the picture texture: ") + SDL_GetError();
    WINDOW_Close();
    return false;
  }
  return true;
}

void WINDOW_Close() {
  DestroyTextures();
  if (surface.staging != nullptr) SDL_FreeSurface(surface.staging);
  surface.staging = nullptr;
  surface.drawn = nullptr;
  surface.showing = false;
  if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
  if (win.window != nullptr) SDL_DestroyWindow(win.window);
  win.renderer = nullptr;
  win.window = nullptr;
}

void WINDOW_Show(bool visible) {
  win.shown = visible;
  if (visible) {
    SDL_ShowWindow(win.window);
    SDL_RaiseWindow(win.window);
  } else {
    SDL_HideWindow(win.window);
  }
}

bool WINDOW_Visible() { return win.shown; }

void WINDOW_Present(const WINDOW_Display& display, bool whole, bool paused) {
  if (surface.used) {
    PresentOnSurface(display, whole, paused);
    return;
  }
  if (win.source == nullptr && !CreateTextures()) return;
  UploadPicture(display, paused);
  int outWidth = 0;
  int outHeight = 0;
  SDL_GetRendererOutputSize(win.renderer, &outWidth, &outHeight);
  const SDL_Rect place = PictureRect(outWidth, outHeight);
  SDL_Texture* picture = win.source;
  const int width = kWidth * FactorX(place);
  const int height = kHeight * FactorY(place);
  if (win.targets && EnsureScaled(width, height) &&
      SDL_SetRenderTarget(win.renderer, win.scaled) == 0) {
    SDL_RenderCopy(win.renderer, win.source, nullptr, nullptr);
    SDL_SetRenderTarget(win.renderer, nullptr);
    picture = win.scaled;
  }
  SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(win.renderer);
  SDL_RenderCopy(win.renderer, picture, nullptr, &place);
  SDL_RenderPresent(win.renderer);
}

double WINDOW_RefreshSeconds() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(win.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60;
}

void WINDOW_ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WINDOW_SetTitle(const std::string& title) { SDL_SetWindowTitle(win.window, title.c_str()); }

void WINDOW_GrabKeyboard(bool grab) {
  SDL_SetWindowKeyboardGrab(win.window, grab ? SDL_TRUE : SDL_FALSE);
}

bool WINDOW_Minimised() { return (SDL_GetWindowFlags(win.window) & SDL_WINDOW_MINIMIZED) != 0; }

std::optional<std::string> WINDOW_SaveScreenshot(const WINDOW_Display& display) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "starduel-%Y%m%d-%H%M%S", &local);
  // A second shot within the same second gets a number of its own.
  std::string name = std::string(stamp) + ".png";
  std::error_code error;
  for (int n = 2; std::filesystem::exists(name, error); ++n) {
    name = std::string(stamp) + "-" + std::to_string(n) + ".png";
  }
  if (HOST_WritePng(name, display.pixels.data(), display.registers.data())) {
    std::fprintf(stderr, "starduel: screenshot saved as %s\n", name.c_str());
    return name;
  }
  std::fprintf(stderr, "starduel: could not write the screenshot %s\n", name.c_str());
  return std::nullopt;
}

void WINDOW_ResetTextures() {
  if (surface.used) return;  // no renderer, no textures
  DestroyTextures();
  CreateTextures();
}
