// A reference for enlarging a picture with sharp pixels: each output pixel the mean of the
// source pixels under it, weighted by the area of it each covers, worked out in floating point.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace testing_support {

// `src` is sw x sh RGB pixels (3 bytes each); the result is dw x dh of them, 3 values each.
inline std::vector<double> AreaScaled(const std::vector<std::uint8_t>& src, int sw, int sh, int dw, int dh) {
  // The source pixels under output pixel o along one direction, with the share of it each covers.
  auto shares = [](int s, int d, int o) {
    std::vector<std::pair<int, double>> w;
    const double a = static_cast<double>(o) * s / d, b = static_cast<double>(o + 1) * s / d;
    for (int k = static_cast<int>(a); k < s && k < b; ++k) {
      const double overlap = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
      if (overlap > 1e-12) w.emplace_back(k, overlap / (b - a));
    }
    return w;
  };
  std::vector<std::vector<std::pair<int, double>>> across(static_cast<std::size_t>(dw));
  for (int x = 0; x < dw; ++x) across[static_cast<std::size_t>(x)] = shares(sw, dw, x);
  std::vector<double> out(static_cast<std::size_t>(dw) * dh * 3);
  for (int y = 0; y < dh; ++y) {
    const auto down = shares(sh, dh, y);
    for (int x = 0; x < dw; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (const auto& [sy, fy] : down) {
          for (const auto& [sx, fx] : across[static_cast<std::size_t>(x)]) {
            v += fy * fx * src[(static_cast<std::size_t>(sy) * sw + sx) * 3 + c];
          }
        }
        out[(static_cast<std::size_t>(y) * dw + x) * 3 + c] = v;
      }
    }
  }
  return out;
}

}  // namespace testing_support
