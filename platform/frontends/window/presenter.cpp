/*
 * Shows each picture by one of two paths, picked by whether a renderer exists: OnSurface scales on
 * the CPU into the window surface, and WithRenderer uploads a texture for the GPU. Show narrows
 * the work to the rows changed since shown_, the last picture drawn. whole_ widens it back to
 * every row, and both paths clear it after drawing.
 */
#include "platform/frontends/window/presenter.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The first and last rows in which two pictures of the same size differ; first > last when none.
std::pair<int, int> ChangedRows(const vga::Picture& before, const vga::Picture& now) {
  // Rows are compared as w * 4 bytes. Identical pictures of height h give {h, h - 1}: first runs
  // past the end and the second loop never starts.
  const auto w = static_cast<std::size_t>(now.width);
  auto same = [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    return std::memcmp(before.pixels.data() + at, now.pixels.data() + at, w * 4) == 0;
  };
  int first = 0, last = now.height - 1;
  while (first <= last && same(first)) ++first;
  while (last > first && same(last)) --last;
  return {first, last};
}

}  // namespace

Presenter::~Presenter() { DropTextures(); }

// Setting whole_ makes the next Show draw every row, and a null source_ makes WithRenderer create
// and fill a new texture.
void Presenter::DropTextures() {
  if (source_) SDL_DestroyTexture(source_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  source_ = prescaled_ = nullptr;
  whole_ = true;
}

void Presenter::Show(const FrameSource::PicturePtr& picture) {
  if (!picture || picture->width <= 0 || picture->height <= 0) return;
  // The same picture pointer is skipped unless a full redraw is pending.
  if (!whole_ && picture == shown_) return;
  int first = 0, last = picture->height - 1;
  if (!whole_ && shown_ && shown_->SameShape(*picture)) {
    std::tie(first, last) = ChangedRows(*shown_, *picture);
    // Nothing differs: the new pointer is remembered so the next comparison starts from it, and
    // nothing is drawn.
    if (first > last) {
      shown_ = picture;
      return;
    }
  }
  if (renderer_) {
    WithRenderer(*picture, first, last);
  } else {
    OnSurface(*picture, first, last);
  }
  shown_ = picture;
}

void Presenter::OnSurface(const vga::Picture& p, int first, int last) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const PixelRect rect = PictureRect(mode_, p.ShownWidth(), p.ShownHeight(), surface->w, surface->h);
  if (rect.w <= 0 || rect.h <= 0) return;
  // A new window rectangle or picture size rebuilds the scaler's tables and forces every row,
  // since the border and every scaled row change with it.
  if (!(rect == rect_) || !scaler_.ConfiguredFor(p.width, p.height, rect.w, rect.h)) {
    scaler_.Configure(p.width, p.height, rect.w, rect.h);
    rect_ = rect;
    whole_ = true;
  }
  if (whole_) {
    first = 0;
    last = p.height - 1;
  }
  // Surfaces already in 32-bit XRGB take the scaler's 0x00RRGGBB pixels straight in at the
  // rectangle's corner; others get them through staging_.
  const bool xrgb = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                    surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (whole_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  std::pair<int, int> rows;
  if (xrgb) {
    auto* origin = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(rect.y) * surface->pitch +
                   rect.x * 4;
    rows = scaler_.Draw(p, first, last, reinterpret_cast<std::uint32_t*>(origin), surface->pitch);
  } else {
    staging_.resize(static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h));
    rows = scaler_.Draw(p, first, last, staging_.data(), rect.w * 4);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // No output row was drawn: nothing is handed on, and whole_ stays as it was.
  if (rows.first > rows.second) return;
  // Output rows are counted from the rectangle's top: rows 100..109 with rect.y 20 give y 120 and
  // h 10.
  SDL_Rect changed{rect.x, rect.y + rows.first, rect.w, rows.second - rows.first + 1};
  if (!xrgb) {
    // Other surface formats get the scaled rows through SDL's converting blit.
    SDL_Surface* staged = SDL_CreateRGBSurfaceWithFormatFrom(
        staging_.data() + static_cast<std::size_t>(rows.first) * static_cast<std::size_t>(rect.w), rect.w,
        changed.h, 32, rect.w * 4, SDL_PIXELFORMAT_RGB888);
    if (!staged) return;
    SDL_Rect to = changed;
    SDL_BlitSurface(staged, nullptr, surface, &to);
    SDL_FreeSurface(staged);
  }
  if (whole_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  whole_ = false;
}

void Presenter::WithRenderer(const vga::Picture& p, int first, int last) {
  if (!source_ || sourceW_ != p.width || sourceH_ != p.height) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, p.width, p.height);
    if (!source_) return;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    sourceW_ = p.width;
    sourceH_ = p.height;
    first = 0;
    last = p.height - 1;
  }
  if (whole_) {
    first = 0;
    last = p.height - 1;
  }
  const SDL_Rect rows{0, first, p.width, last - first + 1};
  SDL_UpdateTexture(source_, &rows, p.pixels.data() + static_cast<std::size_t>(first) * p.width, p.width * 4);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const PixelRect r = PictureRect(mode_, p.ShownWidth(), p.ShownHeight(), w, h);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_Texture* shown = source_;
  if (mode_ == ScaleMode::Sharp && (r.w != p.width || r.h != p.height)) {
    // The integer pre-scale: the largest whole multiple not larger than the rectangle, each
    // picture pixel the same block; the bilinear step to the rectangle then blends edges only.
    const int kx = std::max(1, r.w / p.width), ky = std::max(1, r.h / p.height);
    if (!prescaled_ || prescaledW_ != kx * p.width || prescaledH_ != ky * p.height) {
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kx * p.width,
                                     ky * p.height);
      prescaledW_ = kx * p.width;
      prescaledH_ = ky * p.height;
      if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    // If the render target cannot be used, the nearest-scaled source texture is shown directly.
    if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = prescaled_;
    }
  }
  // With a renderer the whole frame is cleared and copied again each time, so only the texture
  // upload is limited to the changed rows.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  whole_ = false;
}

}  // namespace platform
