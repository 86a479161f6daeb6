// Puts the adapter's picture into the window, scaled (scaler.h), and only when it changed.
// Pictures may be compact (the 256-colour mode's pixels once each): they fill the same 4:3 or
// integer rectangle as at the display's size, and the scaling starts from the fewer pixels.
//
// Without a GPU (no direct rendering, or a virtual X server) the picture is scaled on the CPU
// straight into the window's own surface, and only the rows that changed are scaled and handed
// to the display system: a blinking cursor costs a few rows, an idle screen nothing. With a GPU
// the picture goes into a texture that the GPU scales: sharp is an integer pre-scale into a
// render target (nearest) and a bilinear step from there to the 4:3 rectangle; integer is a
// nearest copy to the integer rectangle.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/frontends/window/frame_source.h"
#include "platform/frontends/window/scaler.h"

namespace platform {

class Presenter {
 public:
  // Without a renderer the picture goes into the window's surface.
  Presenter(SDL_Window* window, SDL_Renderer* renderer, ScaleMode mode)
      : window_(window), renderer_(renderer), mode_(mode) {}
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Shows `picture` unless the window shows it already.
  void Show(const FrameSource::PicturePtr& picture);
  // The window needs drawing whole at the next Show (resized, exposed, switched to full screen).
  void Invalidate() { whole_ = true; }
  // The renderer lost its textures (SDL_RENDER_DEVICE_RESET): they are made afresh.
  void DropTextures();

 private:
  void OnSurface(const vga::Picture& p, int first, int last);
  void WithRenderer(const vga::Picture& p, int first, int last);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  ScaleMode mode_;
  FrameSource::PicturePtr shown_;
  bool whole_ = true;
  Scaler scaler_;
  PixelRect rect_;
  std::vector<std::uint32_t> staging_;  // for window surfaces not in 32-bit XRGB
  SDL_Texture* source_ = nullptr;        // renderer: the picture at its own size
  SDL_Texture* prescaled_ = nullptr;     // renderer: the integer pre-scale of the sharp mode
  int sourceW_ = 0, sourceH_ = 0, prescaledW_ = 0, prescaledH_ = 0;
};

}  // namespace platform
