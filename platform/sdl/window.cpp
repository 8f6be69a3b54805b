// The game window. The 320 by 200 picture is shown at the 4:3 shape of a VGA
// monitor (pixels 1.2 times taller than wide): first enlarged by whole
// factors with nearest-neighbour sampling into an intermediate texture at
// least as large as the picture's place in the window, then scaled down to
// that place with linear filtering. Every source pixel thus keeps hard edges
// and the same size; only its border may blend into one row or column.
// Letterboxed in black when the window's shape differs.
#include "platform/sdl/window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/common/png.h"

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

void UploadPicture(const WIN_Display& display) {
  PCM_ToArgb(display.pixels.data(), display.registers.data(), win.argb.data());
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

SDL_Renderer* CreateRenderer() {
  SDL_Renderer* renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(win.window, -1, 0);
  // A renderer the user chose through SDL's own setting is kept as it is.
  if (renderer != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
      EmulatedOpenGl(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}
}  // namespace

bool WIN_Open(std::string* error) {
  const int factor = InitialFactor();
  win.window = SDL_CreateWindow(
      "Starduel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * factor,
      kBaseHeight * factor, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (win.window == nullptr) {
    *error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(win.window, kBaseWidth, kBaseHeight);
  win.renderer = CreateRenderer();
  if (win.renderer == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    WIN_Close();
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
    WIN_Close();
    return false;
  }
  return true;
}

void WIN_Close() {
  DestroyTextures();
  if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
  if (win.window != nullptr) SDL_DestroyWindow(win.window);
  win.renderer = nullptr;
  win.window = nullptr;
}

void WIN_Show(bool visible) {
  win.shown = visible;
  if (visible) {
    SDL_ShowWindow(win.window);
    SDL_RaiseWindow(win.window);
  } else {
    SDL_HideWindow(win.window);
  }
}

bool WIN_Visible() { return win.shown; }

void WIN_Present(const WIN_Display& display) {
  if (win.source == nullptr && !CreateTextures()) return;
  UploadPicture(display);
  int outWidth = 0;
  int outHeight = 0;
  SDL_GetRendererOutputSize(win.renderer, &outWidth, &outHeight);
  const SDL_Rect place = PictureRect(outWidth, outHeight);
  SDL_Texture* picture = win.source;
  const int width = kWidth * WholeFactor(place.w, kWidth, win.maxTexture);
  const int height = kHeight * WholeFactor(place.h, kHeight, win.maxTexture);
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

double WIN_RefreshSeconds() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(win.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60;
}

void WIN_ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WIN_SaveScreenshot(const WIN_Display& display) {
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
  if (PCM_WritePng(name, display.pixels.data(), display.registers.data())) {
    std::fprintf(stderr, "starduel: screenshot saved as %s\n", name.c_str());
  } else {
    std::fprintf(stderr, "starduel: could not write the screenshot %s\n", name.c_str());
  }
}

void WIN_ResetTextures() {
  DestroyTextures();
  CreateTextures();
}
