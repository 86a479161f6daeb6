// The shape of the adapter's pixels: a monitor shows every mode of the adapter 4:3, whatever
// its number of dots, so a 720x400 picture has pixels 20:27 (narrower than tall) and a 640x400
// one 5:6. Recordings and screenshots carry this shape (pHYs in a PNG, the sample aspect ratio
// of a video) so that viewers show them as the monitor did.
#pragma once

#include <cstdint>
#include <numeric>

namespace platform {

// A pixel's width : height in lowest terms.
struct PixelAspect {
  std::uint32_t width = 1, height = 1;
};

// The pixel shape that shows a width x height picture at 4:3: pixels width/height = (4 h)/(3 w).
constexpr PixelAspect DisplayAspect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const std::uint64_t w = 4ull * static_cast<std::uint64_t>(height), h = 3ull * static_cast<std::uint64_t>(width);
  const std::uint64_t g = std::gcd(w, h);
  return {static_cast<std::uint32_t>(w / g), static_cast<std::uint32_t>(h / g)};
}

static_assert(DisplayAspect(720, 400).width == 20 && DisplayAspect(720, 400).height == 27);
static_assert(DisplayAspect(640, 400).width == 5 && DisplayAspect(640, 400).height == 6);
static_assert(DisplayAspect(1440, 1080).width == 1 && DisplayAspect(1440, 1080).height == 1);

}  // namespace platform
