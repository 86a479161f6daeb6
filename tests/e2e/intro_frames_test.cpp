// The intro's frames as vgarun writes them, checked against the artwork itself: the frame on
// screen when retrace N begins is the 320x200 window at the display start latched at retrace
// N-1 (frame N-65's path point), each pixel doubled, in the colours of the DAC at retrace N.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/vgarun_process.h"

namespace {

using testing_support::RunVgarun;
using testing_support::ScratchDir;

struct Image {
  int width = 0, height = 0;
  std::vector<png_byte> rgb;  // 3 bytes a pixel
  std::vector<png_byte> index;  // for paletted images
  std::vector<png_color> palette;
};

struct Source {
  std::vector<png_byte> bytes;
  std::size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (src->at + n > src->bytes.size()) png_error(png, "PNG cut short");
  std::copy_n(src->bytes.begin() + static_cast<long>(src->at), n, out);
  src->at += n;
}

Image ReadPng(const std::string& path, bool paletted) {
  Image img;
  Source src;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return img;
    src.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Image{};
  }
  png_set_read_fn(png, &src, ReadFromSource);
  png_read_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_byte> data(rowBytes * img.height);
  for (int y = 0; y < img.height; ++y) png_read_row(png, data.data() + y * rowBytes, nullptr);
  if (paletted) {
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    img.palette.assign(plte, plte + n);
    img.index = std::move(data);
  } else {
    img.rgb = std::move(data);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return img;
}

// The path point that frame f (counted from 1) uses, as the window's top-left canvas pixel.
void WindowOrigin(int frame, int& col, int& row) {
  const int a = (frame - 1) % 361;
  const double pi = 3.14159265358979323846;
  const long x = std::lround(-std::sin(2.0 * a * pi / 90) * 40) - 120;
  const long y = std::lround(std::cos(3.0 * a * pi / 180) * 90) + 100;
  const long start = y * 160 + x;
  col = static_cast<int>(4 * (start % 160));
  row = static_cast<int>(start / 160);
}

TEST(IntroFrames, ShotsShowTheArtworkWindowAlongThePath) {
  ScratchDir dir;
  const std::vector<int> retraces = {400, 467, 600, 777, 900};
  std::vector<std::string> args = {"intro"};
  for (int n : retraces) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(n) + ":f" + std::to_string(n) + ".png");
  }
  ASSERT_EQ(RunVgarun(args, dir.path()).exitCode, 0);
  const Image art = ReadPng(ARTWORK_PATH, true);
  ASSERT_EQ(art.width, 640);
  ASSERT_EQ(art.height, 400);
  for (int n : retraces) {
    const Image shot = ReadPng((dir.path() / ("f" + std::to_string(n) + ".png")).string(), false);
    ASSERT_EQ(shot.width, 640) << n;
    ASSERT_EQ(shot.height, 400) << n;
    int col, row;
    WindowOrigin(n - 65, col, row);
    int mismatches = 0;
    for (int y = 0; y < 400 && mismatches < 5; ++y) {
      for (int x = 0; x < 640 && mismatches < 5; ++x) {
        // Between frames 256 and 1000 the DAC holds the picture palette in full.
        const png_color& want = art.palette[art.index[(row + y / 2) * 640 + col + x / 2]];
        const png_byte* got = &shot.rgb[(y * 640 + x) * 3];
        if (got[0] != want.red || got[1] != want.green || got[2] != want.blue) {
          ADD_FAILURE() << "retrace " << n << ": first differing pixel at " << x << "," << y;
          ++mismatches;
        }
      }
    }
  }
}

}  // namespace
