// The window's scaler: where the picture goes in the window in either mode, every picture pixel
// the same size in the sharp mode (only pixels over an edge mixed, by how much of each they
// cover), whole blocks in the integer mode, thin strokes kept when shrinking, and a redraw of
// a few rows giving what a whole redraw gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/frontends/window/scaler.h"

namespace {

using platform::PictureRect;
using platform::PixelRect;
using platform::Scaler;
using platform::ScaleMode;

vga::Picture Blank(int w, int h) {
  vga::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  return p;
}

std::vector<std::uint32_t> Scale(const vga::Picture& p, int dstW, int dstH) {
  Scaler s;
  s.Configure(p.width, p.height, dstW, dstH);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dstW) * dstH, 0xDEADBEEF);
  s.Draw(p, 0, p.height - 1, out.data(), dstW * 4);
  return out;
}

struct RectCase {
  ScaleMode mode;
  int srcW, srcH, outW, outH;
  PixelRect want;
};

TEST(WindowScaler, PictureRectangles) {
  const RectCase cases[] = {
      // Sharp: the largest 4:3 rectangle, centred.
      {ScaleMode::Sharp, 720, 400, 1440, 1080, {0, 0, 1440, 1080}},
      {ScaleMode::Sharp, 720, 400, 1001, 600, {100, 0, 800, 600}},
      {ScaleMode::Sharp, 640, 400, 640, 721, {0, 120, 640, 480}},
      // Integer: whole multiples, the shape nearest 4:3, the larger of equally near ones.
      {ScaleMode::Integer, 720, 400, 1440, 1080, {0, 140, 1440, 800}},   // 2 x 2 (3 x 4 does not fit)
      {ScaleMode::Integer, 720, 400, 2160, 1600, {0, 0, 2160, 1600}},    // 3 x 4: 1.35, within 10 % of 4:3
      {ScaleMode::Integer, 720, 400, 2560, 1700, {200, 50, 2160, 1600}},  // 3 x 4 beats the larger 3 x 3
      {ScaleMode::Integer, 640, 400, 1440, 1080, {80, 140, 1280, 800}},
      {ScaleMode::Integer, 640, 400, 1920, 1200, {0, 0, 1920, 1200}},    // 3 x 3 (1.6) beats 2 x 3 (1.07)
      // Smaller than the picture: shown the sharp way.
      {ScaleMode::Integer, 720, 400, 640, 480, {0, 0, 640, 480}},
  };
  for (const RectCase& c : cases) {
    const PixelRect r = PictureRect(c.mode, c.srcW, c.srcH, c.outW, c.outH);
    EXPECT_EQ(r, c.want) << c.srcW << "x" << c.srcH << " in " << c.outW << "x" << c.outH << ": got " << r.x << ","
                         << r.y << " " << r.w << "x" << r.h;
  }
}

TEST(WindowScaler, DefaultWindowSizeGivesTextEvenDotsAcross) {
  struct Case {
    int maxW, maxH, w, h;
  } cases[] = {{1600, 1200, 1440, 1080}, {1920, 1050, 720, 540}, {3840, 2160, 2880, 2160}, {700, 500, 666, 500}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    platform::DefaultWindowSize(c.maxW, c.maxH, w, h);
    EXPECT_EQ(w, c.w) << c.maxW << "x" << c.maxH;
    EXPECT_EQ(h, c.h) << c.maxW << "x" << c.maxH;
  }
}

// One picture pixel lit on black along one axis: the light it gives the output, summed, is the
// same for every picture pixel (dst / src output pixels' worth), and every output pixel that
// lies wholly inside it or wholly outside is exactly lit or exactly black.
TEST(WindowScaler, SharpGivesEveryPicturePixelTheSameSize) {
  const std::pair<int, int> sizes[] = {{720, 1440}, {720, 1001}, {720, 960}, {400, 1080}, {400, 600},
                                       {640, 1440}, {400, 721},  {640, 800}, {7, 9}};
  for (const auto& [src, dst] : sizes) {
    for (int lit = 0; lit < src; lit += (src > 50 ? 13 : 1)) {
      for (const bool across : {true, false}) {
        vga::Picture p = across ? Blank(src, 1) : Blank(1, src);
        p.pixels[static_cast<std::size_t>(lit)] = 0xFFFFFF;
        const std::vector<std::uint32_t> out = across ? Scale(p, dst, 1) : Scale(p, 1, dst);
        double light = 0;
        for (int i = 0; i < dst; ++i) {
          const std::uint32_t v = out[static_cast<std::size_t>(i)];
          ASSERT_TRUE(((v >> 16) == (v & 0xFF)) && (((v >> 8) & 0xFF) == (v & 0xFF))) << "a grey: " << std::hex << v;
          light += (v & 0xFF) / 255.0;
          // Output pixel i covers [i * src / dst, (i + 1) * src / dst) of the picture.
          const double lo = double(i) * src / dst, hi = double(i + 1) * src / dst;
          if (lo >= lit && hi <= lit + 1) {
            EXPECT_EQ(v, 0xFFFFFFu) << src << "->" << dst << " pixel " << i;
          }
          if (hi <= lit || lo >= lit + 1) {
            EXPECT_EQ(v, 0u) << src << "->" << dst << " pixel " << i;
          }
        }
        // Each mixed pixel's weight is rounded to 1/256.
        EXPECT_NEAR(light, double(dst) / src, 2.0 / 256 + 1e-9)
            << src << "->" << dst << (across ? " across" : " down") << ", pixel " << lit;
      }
    }
  }
}

TEST(WindowScaler, IntegerMultiplesAreWholeBlocksOfTheSameColour) {
  vga::Picture p = Blank(72, 40);
  std::mt19937 random(7);
  for (auto& v : p.pixels) v = random() & 0xFFFFFF;
  for (const auto& [kx, ky] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 4}, std::pair{2, 3}}) {
    const int w = kx * p.width, h = ky * p.height;
    const std::vector<std::uint32_t> out = Scale(p, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y) * w + x], p.At(x / kx, y / ky)) << kx << "x" << ky << " at " << x << "," << y;
      }
    }
  }
}

TEST(WindowScaler, ShrinkingKeepsAOnePixelLineAndItsLight) {
  vga::Picture p = Blank(720, 1);
  p.pixels[300] = 0xFFFFFF;
  const std::vector<std::uint32_t> out = Scale(p, 320, 1);
  double light = 0;
  std::uint32_t brightest = 0;
  for (const std::uint32_t v : out) {
    light += (v & 0xFF) / 255.0;
    brightest = std::max(brightest, v & 0xFF);
  }
  EXPECT_GT(brightest, 0u);
  EXPECT_NEAR(light, 320.0 / 720, 3.0 / 256);
}

// A window shows a changed picture by redrawing only the output rows of the picture rows that
// changed, over what it showed before: that must give what drawing everything gives.
TEST(WindowScaler, RedrawingChangedRowsEqualsDrawingEverything) {
  std::mt19937 random(11);
  vga::Picture before = Blank(72, 40);
  for (auto& v : before.pixels) v = random() & 0xFFFFFF;
  for (const auto& [w, h] : {std::pair{100, 75}, std::pair{144, 108}, std::pair{60, 45}, std::pair{100, 101}}) {
    for (int trial = 0; trial < 20; ++trial) {
      vga::Picture after = before;
      const int first = static_cast<int>(random() % 40), last = std::min(39, first + static_cast<int>(random() % 4));
      for (int y = first; y <= last; ++y) {
        for (int x = 0; x < 72; ++x) after.pixels[static_cast<std::size_t>(y) * 72 + x] = random() & 0xFFFFFF;
      }
      Scaler s;
      s.Configure(72, 40, w, h);
      std::vector<std::uint32_t> shown(static_cast<std::size_t>(w) * h);
      s.Draw(before, 0, 39, shown.data(), w * 4);
      const auto [drawnFirst, drawnLast] = s.Draw(after, first, last, shown.data(), w * 4);
      EXPECT_LE(drawnFirst, drawnLast);
      EXPECT_EQ(shown, Scale(after, w, h)) << w << "x" << h << ", rows " << first << ".." << last;
    }
  }
}

}  // namespace
