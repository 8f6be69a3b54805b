// The window's two ways of showing the picture: a GPU renderer's textures
// (present_gpu.cpp), or, without one, the picture scaled by the game into
// the window's own surface (present_surface.cpp). Used by window.cpp only.
#pragma once

#include <optional>
#include <string>

#include "platform/sdl/window.h"

// The picture's place in an output of the given size: as large as fits at
// 4:3, centred.
SDL_Rect WINDOW_PictureRect(int outWidth, int outHeight);
// The whole factor that enlarges `size` pixels to at least `target`, within
// `limit` pixels.
int WINDOW_WholeFactor(int target, int size, int limit);

// ---- a GPU renderer (present_gpu.cpp) ------------------------------------------
// Creates the renderer and its textures. Returns true with the renderer in
// use; false with no error when there is no GPU renderer to use (SDL's
// software renderer, or OpenGL emulated on the processor), so the surface
// is to be drawn; false with the error when nothing can be drawn.
bool WINDOW_OpenGpu(SDL_Window* window, std::string* error);
void WINDOW_CloseGpu();
void WINDOW_PresentGpu(const WINDOW_Display& display, WINDOW_Mark mark);
// Recreates the textures after the renderer lost them.
void WINDOW_ResetGpuTextures();

// ---- the window's surface (present_surface.cpp) ----------------------------------
void WINDOW_PresentSurface(SDL_Window* window, const WINDOW_Display& display, bool whole,
                           WINDOW_Mark mark);
void WINDOW_CloseSurface();
