#include "platform/frontends/headless/sharp_scaler.h"

#include <cstring>

namespace platform {

namespace {

constexpr int kBytesPerPixel = 3;

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, int next) {
  return static_cast<std::uint8_t>((a * (256 - next) + b * next + 128) >> 8);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::Taps(int src, int dst) {
  // In units of 1/dst of a source pixel, output pixel o spans [o src, (o+1) src) and source
  // pixel s spans [s dst, (s+1) dst); an output pixel is never wider than a source pixel.
  std::vector<Tap> taps(static_cast<std::size_t>(dst));
  for (int o = 0; o < dst; ++o) {
    const std::int64_t start = std::int64_t{o} * src, end = start + src;
    int first = static_cast<int>(start / dst);
    const std::int64_t edge = std::int64_t{first + 1} * dst;  // where source pixel `first` ends
    int next = 0;
    if (end > edge) next = static_cast<int>(((end - edge) * 256 + src / 2) / src);
    if (next == 256) {  // all but a sliver in the next pixel
      ++first;
      next = 0;
    }
    taps[static_cast<std::size_t>(o)] = Tap{first, next};
  }
  return taps;
}

SharpScaler::SharpScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : srcWidth_(srcWidth),
      srcHeight_(srcHeight),
      dstWidth_(dstWidth),
      dstHeight_(dstHeight),
      across_(Taps(srcWidth, dstWidth)),
      down_(Taps(srcHeight, dstHeight)),
      rows_(static_cast<std::size_t>(srcHeight) * dstWidth * kBytesPerPixel) {}

void SharpScaler::Scale(const std::uint8_t* src, std::vector<std::uint8_t>& dst) {
  const std::size_t srcStride = static_cast<std::size_t>(srcWidth_) * kBytesPerPixel;
  const std::size_t dstStride = static_cast<std::size_t>(dstWidth_) * kBytesPerPixel;
  // Across: every source row widened once.
  for (int y = 0; y < srcHeight_; ++y) {
    const std::uint8_t* in = src + static_cast<std::size_t>(y) * srcStride;
    std::uint8_t* out = rows_.data() + static_cast<std::size_t>(y) * dstStride;
    for (const Tap& t : across_) {
      const std::uint8_t* a = in + static_cast<std::size_t>(t.first) * kBytesPerPixel;
      if (t.next == 0) {
        out[0] = a[0];
        out[1] = a[1];
        out[2] = a[2];
      } else {
        for (int c = 0; c < kBytesPerPixel; ++c) out[c] = Mix(a[c], a[c + kBytesPerPixel], t.next);
      }
      out += kBytesPerPixel;
    }
  }
  // Down: each output row a widened row, or the mix of two.
  dst.resize(dstStride * static_cast<std::size_t>(dstHeight_));
  for (int y = 0; y < dstHeight_; ++y) {
    const Tap& t = down_[static_cast<std::size_t>(y)];
    const std::uint8_t* a = rows_.data() + static_cast<std::size_t>(t.first) * dstStride;
    std::uint8_t* out = dst.data() + static_cast<std::size_t>(y) * dstStride;
    if (t.next == 0) {
      std::memcpy(out, a, dstStride);
    } else {
      const std::uint8_t* b = a + dstStride;
      for (std::size_t i = 0; i < dstStride; ++i) out[i] = Mix(a[i], b[i], t.next);
    }
  }
}

}  // namespace platform
