// The game window. The 320 by 200 picture is shown at the 4:3 shape of a VGA
// monitor (pixels 1.2 times taller than wide): first enlarged by whole
// factors with nearest-neighbour sampling to at least the size of the
// picture's place in the window, then scaled down to that place with linear
// filtering. Every source pixel thus keeps hard edges and the same size;
// only its border may blend into one row or column. Letterboxed in black
// when the window's shape differs.
//
// A GPU renderer does both steps with textures (present_gpu.cpp). Where the
// renderer would be SDL's software one, there is no renderer: the picture
// is scaled by the game into the window's own surface (present_surface.cpp).
#include "platform/sdl/window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/screen.h"
#include "platform/host/png.h"
#include "platform/sdl/present.h"

namespace {
// The picture at its smallest whole size on a 4:3 screen.
constexpr int kBaseWidth = kScreenWidth;
constexpr int kBaseHeight = kScreenWidth * 3 / 4;
constexpr int kLargestFactor = 4;  // at most 1280 by 960 at start
constexpr int kTitleBarAllowance = 48;

struct Window {
  SDL_Window* window = nullptr;
  bool gpu = false;  // a GPU renderer draws; else the game draws the surface
  bool shown = false;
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
}  // namespace

SDL_Rect WINDOW_PictureRect(int outWidth, int outHeight) {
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

int WINDOW_WholeFactor(int target, int size, int limit) {
  const int factor = std::max(1, (target + size - 1) / size);
  return std::clamp(factor, 1, std::max(1, limit / size));
}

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
  win.gpu = WINDOW_OpenGpu(win.window, error);
  if (win.gpu) return true;
  if (error->empty() && SDL_GetWindowSurface(win.window) != nullptr) return true;
  if (error->empty()) *error = std::string("cannot draw into the window: ") + SDL_GetError();
  WINDOW_Close();
  return false;
}

void WINDOW_Close() {
  WINDOW_CloseGpu();
  WINDOW_CloseSurface();
  if (win.window != nullptr) SDL_DestroyWindow(win.window);
  win.window = nullptr;
  win.gpu = false;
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

void WINDOW_Present(const WINDOW_Display& display, bool whole, WINDOW_Mark mark) {
  if (win.gpu) {
    WINDOW_PresentGpu(display, mark);
  } else {
    WINDOW_PresentSurface(win.window, display, whole, mark);
  }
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
  if (HOST_WritePng(name, display.vga.video.data(), display.vga.registers.data())) {
    std::fprintf(stderr, "starduel: screenshot saved as %s\n", name.c_str());
    return name;
  }
  std::fprintf(stderr, "starduel: could not write the screenshot %s\n", name.c_str());
  return std::nullopt;
}

void WINDOW_ResetTextures() { WINDOW_ResetGpuTextures(); }

bool WINDOW_HandleRenderEvent(const SDL_Event& event) {
  if (event.type == SDL_RENDER_DEVICE_RESET) WINDOW_ResetTextures();
  return event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET;
}
