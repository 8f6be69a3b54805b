// The picture through a GPU renderer: uploaded into a texture of one texel
// per pixel, enlarged by whole factors with nearest-neighbour sampling into
// a target texture at least as large as the picture's place, then drawn to
// that place with linear filtering.
#include <algorithm>

#include "base/screen.h"
#include "platform/host/argb.h"
#include "platform/sdl/present.h"

namespace {

struct Gpu {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;  // the picture, one texel per pixel
  SDL_Texture* scaled = nullptr;  // the picture enlarged by whole factors
  int scaledWidth = 0;
  int scaledHeight = 0;
  bool targets = false;  // the renderer can draw into textures
  int maxTexture = 4096;
  std::array<std::uint32_t, kScreenBytes> argb{};
};
Gpu gpu;

bool CreateTextures() {
  gpu.source = SDL_CreateTexture(gpu.renderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (gpu.source == nullptr) return false;
  SDL_SetTextureScaleMode(gpu.source, SDL_ScaleModeNearest);
  return true;
}

void DestroyTextures() {
  if (gpu.scaled != nullptr) SDL_DestroyTexture(gpu.scaled);
  if (gpu.source != nullptr) SDL_DestroyTexture(gpu.source);
  gpu.scaled = nullptr;
  gpu.source = nullptr;
  gpu.scaledWidth = gpu.scaledHeight = 0;
}

bool EnsureScaled(int width, int height) {
  if (gpu.scaled != nullptr && gpu.scaledWidth == width && gpu.scaledHeight == height) return true;
  if (gpu.scaled != nullptr) SDL_DestroyTexture(gpu.scaled);
  gpu.scaled = SDL_CreateTexture(gpu.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 width, height);
  if (gpu.scaled == nullptr) {
    gpu.scaledWidth = gpu.scaledHeight = 0;
    return false;
  }
  SDL_SetTextureScaleMode(gpu.scaled, SDL_ScaleModeLinear);
  gpu.scaledWidth = width;
  gpu.scaledHeight = height;
  return true;
}

void UploadPicture(const WINDOW_Display& display, WINDOW_Mark mark) {
  HOST_ToArgb(display.vga.video.data(), display.vga.registers.data(), gpu.argb.data());
  if (mark != nullptr) mark(gpu.argb.data(), kScreenWidth, kScreenWidth, kScreenHeight);
  SDL_UpdateTexture(gpu.source, nullptr, gpu.argb.data(), kScreenWidth * 4);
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

// A GPU renderer with vsync where it has it, or none.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  return renderer;
}
}  // namespace

bool WINDOW_OpenGpu(SDL_Window* window, std::string* error) {
  gpu.renderer = CreateRenderer(window);
  if (gpu.renderer == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  // Where the pixels are better drawn by the game: SDL's software renderer,
  // or OpenGL emulated on the processor that the user did not ask for
  // through SDL's own setting.
  const bool emulated =
      SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && EmulatedOpenGl(gpu.renderer);
  if (emulated || IsSoftware(gpu.renderer)) {
    SDL_DestroyRenderer(gpu.renderer);
    gpu.renderer = nullptr;
    // SDL would otherwise show the surface through an OpenGL texture: on
    // the same emulated OpenGL, with its pool of threads.
    if (emulated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(gpu.renderer, &info) == 0) {
    gpu.targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    if (info.max_texture_width > 0) {
      gpu.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
    }
  }
  if (!CreateTextures()) {
    *error = std::string("cannot create the picture texture: ") + SDL_GetError();
    WINDOW_CloseGpu();
    return false;
  }
  return true;
}

void WINDOW_CloseGpu() {
  DestroyTextures();
  if (gpu.renderer != nullptr) SDL_DestroyRenderer(gpu.renderer);
  gpu.renderer = nullptr;
}

void WINDOW_PresentGpu(const WINDOW_Display& display, WINDOW_Mark mark) {
  if (gpu.source == nullptr && !CreateTextures()) return;
  UploadPicture(display, mark);
  int outWidth = 0;
  int outHeight = 0;
  SDL_GetRendererOutputSize(gpu.renderer, &outWidth, &outHeight);
  const SDL_Rect place = WINDOW_PictureRect(outWidth, outHeight);
  SDL_Texture* picture = gpu.source;
  const int width = kScreenWidth * WINDOW_WholeFactor(place.w, kScreenWidth, gpu.maxTexture);
  const int height = kScreenHeight * WINDOW_WholeFactor(place.h, kScreenHeight, gpu.maxTexture);
  if (gpu.targets && EnsureScaled(width, height) &&
      SDL_SetRenderTarget(gpu.renderer, gpu.scaled) == 0) {
    SDL_RenderCopy(gpu.renderer, gpu.source, nullptr, nullptr);
    SDL_SetRenderTarget(gpu.renderer, nullptr);
    picture = gpu.scaled;
  }
  SDL_SetRenderDrawColor(gpu.renderer, 0, 0, 0, 255);
  SDL_RenderClear(gpu.renderer);
  SDL_RenderCopy(gpu.renderer, picture, nullptr, &place);
  SDL_RenderPresent(gpu.renderer);
}

void WINDOW_ResetGpuTextures() {
  if (gpu.renderer == nullptr) return;
  DestroyTextures();
  CreateTextures();
}
