// Generates the intro's artwork: the group's name as a large slanted, extruded logo with a
// bevelled, textured face in red and pink on black, drawn into canvas rows 0..299 of a
// 640x400 indexed picture (rows 300..399 stay black).
//   make_intro_art OUT.png
//
// Palette: 0 black; 11..50 the face from deep red to pink; 51..74 the extruded sides, dark to
// mid red; 75..90 the rim light and glints, pink. No artwork component exceeds 32 (in 6-bit
// DAC terms); entry 255 is white (63,63,63) and is not drawn.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int W = 640, H = 400;
constexpr int kFaceFirst = 11, kFaceCount = 40;
constexpr int kSideFirst = 51, kSideCount = 24;
constexpr int kRimFirst = 75, kRimCount = 16;

struct Vec {
  double x, y;
};

// Letter strokes in a box 1 wide and 1.4 tall, y downwards.
using Stroke = std::vector<Vec>;
struct Letter {
  std::vector<Stroke> strokes;
  double width;
};

std::vector<Letter> Word() {
  auto arc = [](Vec c, double r, double from, double to, int steps) {
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
      const double a = from + (to - from) * i / steps;
      s.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return s;
  };
  const double pi = 3.14159265358979323846;
  Letter v{{{{0, 0}, {0.36, 1.4}, {0.72, 0}}}, 0.72};
  Letter e{{{{0.68, 0}, {0, 0}, {0, 1.4}, {0.68, 1.4}}, {{0, 0.68}, {0.5, 0.68}}}, 0.68};
  Letter l{{{{0, 0}, {0, 1.4}, {0.64, 1.4}}}, 0.64};
  Letter k{{{{0, 0}, {0, 1.4}}, {{0.7, 0}, {0, 0.8}}, {{0.24, 0.56}, {0.72, 1.4}}}, 0.72};
  Stroke ring = arc({0.36, 0.36}, 0.36, pi, 2 * pi, 12);
  Stroke lower = arc({0.36, 1.04}, 0.36, 0, pi, 12);
  Stroke o;
  o.insert(o.end(), ring.begin(), ring.end());
  o.insert(o.end(), lower.begin(), lower.end());
  o.push_back(ring.front());
  Letter ol{{o}, 0.72};
  Stroke bowl{{0, 1.4}, {0, 0}, {0.4, 0}};
  const Stroke curve = arc({0.4, 0.35}, 0.35, -pi / 2, pi / 2, 10);
  bowl.insert(bowl.end(), curve.begin(), curve.end());
  bowl.push_back({0, 0.7});
  Letter r{{bowl, {{0.3, 0.7}, {0.74, 1.4}}}, 0.74};
  return {v, e, l, k, ol, r};
}

double SegmentDistance(Vec p, Vec a, Vec b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Smooth value noise in 0..1, several octaves.
double Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double x, double y) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash(xi, yi), b = Hash(xi + 1, yi), c = Hash(xi, yi + 1), d = Hash(xi + 1, yi + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
double Fractal(double x, double y) {
  double sum = 0, amp = 0.5, f = 1;
  for (int o = 0; o < 5; ++o) {
    sum += amp * Noise(x * f, y * f);
    amp *= 0.5;
    f *= 2.03;
  }
  return sum;
}

struct Rgb6 {
  int r, g, b;
};
Rgb6 Mix(Rgb6 a, Rgb6 b, double t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}
Rgb6 Ramp(const std::vector<Rgb6>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0) * (stops.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
  return Mix(stops[i], stops[i + 1], t - i);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_intro_art OUT.png\n");
    return 2;
  }
  // ---- palette ----
  std::array<Rgb6, 256> pal{};
  for (int i = 0; i < kFaceCount; ++i) {
    pal[kFaceFirst + i] = Ramp({{5, 0, 2}, {14, 1, 4}, {24, 3, 7}, {30, 9, 14}, {32, 17, 22}, {32, 24, 28}},
                               i / double(kFaceCount - 1));
  }
  for (int i = 0; i < kSideCount; ++i) {
    pal[kSideFirst + i] = Ramp({{1, 0, 1}, {6, 0, 3}, {13, 1, 6}, {19, 3, 10}}, i / double(kSideCount - 1));
  }
  for (int i = 0; i < kRimCount; ++i) {
    pal[kRimFirst + i] = Ramp({{20, 6, 12}, {29, 14, 20}, {32, 23, 28}, {32, 30, 32}}, i / double(kRimCount - 1));
  }
  pal[255] = {63, 63, 63};

  // ---- the word's face as a coverage mask and a height field ----
  const auto word = Word();
  // Condensed letters, as large as the canvas width allows.
  const double condense = 0.8, gap = 0.36, slant = 0.26, strokeHalf = 13;
  const int depth = 20;
  double units = 0;
  for (const auto& l : word) units += l.width * condense;
  units += gap * (word.size() - 1);
  const double scale = (W - 2 * 22 - 2 * strokeHalf - depth) / (units + slant * 1.4);
  const double letterH = 1.4 * scale;
  const double left = 22 + strokeHalf;
  const double top = (300 - letterH - depth) / 2;

  std::vector<double> dist(W * H, 1e9);  // distance to the nearest stroke centre line
  double pen = 0;
  for (const auto& l : word) {
    for (const auto& s : l.strokes) {
      for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const Vec a{left + (pen + s[i].x * condense) * scale + slant * (1.4 - s[i].y) * scale, top + s[i].y * scale};
        const Vec b{left + (pen + s[i + 1].x * condense) * scale + slant * (1.4 - s[i + 1].y) * scale, top + s[i + 1].y * scale};
        const int x0 = std::max(0, static_cast<int>(std::min(a.x, b.x) - strokeHalf - 2));
        const int x1 = std::min(W - 1, static_cast<int>(std::max(a.x, b.x) + strokeHalf + 2));
        const int y0 = std::max(0, static_cast<int>(std::min(a.y, b.y) - strokeHalf - 2));
        const int y1 = std::min(H - 1, static_cast<int>(std::max(a.y, b.y) + strokeHalf + 2));
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) {
            double& d = dist[y * W + x];
            d = std::min(d, SegmentDistance({x + 0.5, y + 0.5}, a, b));
          }
        }
      }
    }
    pen += l.width * condense + gap;
  }
  auto inFace = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && dist[y * W + x] <= strokeHalf; };

  std::vector<std::uint8_t> px(W * H, 0);
  // ---- extrusion: the face pushed back down and to the right, far layers darkest ----
  for (int s = depth; s >= 1; --s) {
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < W; ++x) {
        if (!inFace(x - s, y - s)) continue;
        // Light falls from the upper left: the sides get darker with depth, and a grain runs
        // along the extrusion.
        const double t = 1.0 - (s - 1) / double(depth) * 0.85;
        const double grain = Fractal(x * 0.09 + s * 0.5, y * 0.09) - 0.5;
        const int idx = static_cast<int>(std::lround((t * 0.9 + grain * 0.25) * (kSideCount - 1)));
        px[y * W + x] = static_cast<std::uint8_t>(kSideFirst + std::clamp(idx, 0, kSideCount - 1));
      }
    }
  }
  // ---- face: bevel from the distance field, lit from the upper left, textured ----
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < W; ++x) {
      if (!inFace(x, y)) continue;
      auto height = [&](int xx, int yy) {
        if (!inFace(xx, yy)) return 0.0;
        return std::min(1.0, (strokeHalf - dist[yy * W + xx]) / 6.0);
      };
      const double gx = height(x + 1, y) - height(x - 1, y);
      const double gy = height(x, y + 1) - height(x, y - 1);
      const double light = std::clamp(0.55 - 1.1 * (gx * 0.7 + gy * 0.7), 0.0, 1.0);
      const double vertical = 1.0 - (y - top) / letterH;  // brighter toward the top
      const double marble = Fractal(x * 0.035, y * 0.05);
      const double streak = 0.5 + 0.5 * std::sin((x * 0.6 + y) * 0.045 + marble * 6.0);
      double t = 0.05 + 0.6 * light + 0.3 * vertical + 0.3 * (streak - 0.5) + 0.25 * (marble - 0.5);
      const bool rimEdge = dist[y * W + x] > strokeHalf - 1.6;
      const bool litEdge = rimEdge && (gx + gy) < 0;
      if (litEdge) {
        const int idx = static_cast<int>(std::lround(std::clamp(0.5 + vertical * 0.5, 0.0, 1.0) * (kRimCount - 1)));
        px[y * W + x] = static_cast<std::uint8_t>(kRimFirst + idx);
        continue;
      }
      if (rimEdge) t *= 0.45;  // the shadowed lip of the bevel
      const int idx = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kFaceCount - 1)));
      px[y * W + x] = static_cast<std::uint8_t>(kFaceFirst + idx);
    }
  }
  // ---- a reflection on a dark floor below the letters, every other line, fading out ----
  const int base = static_cast<int>(top + letterH) + depth;
  for (int y = base + 2; y < 298; y += 2) {
    const int mirror = base - (y - base) * 2 / 3;
    const double fade = 1.0 - (y - base) / double(298 - base);
    for (int x = 0; x < W; ++x) {
      if (mirror < 0 || px[mirror * W + x] == 0) continue;
      const double ripple = Noise(x * 0.05, y * 0.4) - 0.5;
      const int idx = static_cast<int>(std::lround((0.55 * fade + ripple * 0.2) * (kSideCount - 1)));
      if (idx > 0) px[y * W + x] = static_cast<std::uint8_t>(kSideFirst + std::min(idx, kSideCount - 1));
    }
  }

  // ---- the artist's tag in the lower right corner, in a 3x5 pixel hand ----
  const char* tag[5] = {"... ... . .", "#.. #.. #.#", "#.. #.. #.#", "#.. #.. .#.", "##. #.. .#."};
  const int tagX = W - 56, tagY = 282;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; tag[r][c]; ++c) {
      if (tag[r][c] == '#') px[(tagY + r) * W + tagX + c] = static_cast<std::uint8_t>(kRimFirst + 6);
    }
  }

  // ---- write the indexed PNG ----
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "make_intro_art: cannot write %s\n", argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make_intro_art: PNG encoding failed\n");
    return 1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> plte{};
  for (int i = 0; i < 256; ++i) {
    auto widen = [](int v) { return static_cast<png_byte>((v << 2) | (v >> 4)); };
    plte[i] = {widen(pal[i].r), widen(pal[i].g), widen(pal[i].b)};
  }
  png_set_PLTE(png, info, plte.data(), 256);
  png_write_info(png, info);
  for (int y = 0; y < H; ++y) png_write_row(png, px.data() + y * W);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : 1;
}
