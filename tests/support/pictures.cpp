/*
 * Decodes PNGs with libpng from bytes held in memory, and checks window screenshots against
 * pictures given as colour callbacks. CompareWindow places the picture with FourByThreeIn unless
 * it is given a rectangle, maps each sampled window pixel back to the picture pixels it covers,
 * and accepts their colour or a blend of them. The sources that SourceOf and IntroFrame return
 * hold references to their Image, which must outlive them.
 */
#include "support/pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace testing_support {

namespace {

struct Source {
  const std::string* bytes;
  std::size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  // Reading past the end raises a libpng error, which lands in DecodePng's setjmp branch.
  if (src->at + n > src->bytes->size()) png_error(png, "PNG cut short");
  std::copy_n(src->bytes->data() + src->at, n, out);
  src->at += n;
}

// Colour that no 24-bit pixel has: where a picture has no pixel.
constexpr std::uint32_t kNoColour = 0x1000000;

}  // namespace

Image DecodePng(const std::string& bytes, bool keepIndex) {
  Image img;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    img.error = "not a PNG file (" + std::to_string(bytes.size()) + " bytes)";
    return img;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Source src{&bytes};
  // Everything libpng may jump out of is set up before setjmp, so nothing needs unwinding.
  std::vector<png_byte> data;
  std::vector<png_bytep> rows;
  // On any libpng error control comes back here; the partly filled img is dropped, and an Image
  // carrying only the error text is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    Image bad;
    bad.error = "corrupt PNG data";
    return bad;
  }
  png_set_read_fn(png, &src, ReadFromSource);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  // Only 8-bit paletted files keep their indices; every other file, and any file read without
  // keepIndex, is turned into 3-byte RGB by the transformations below.
  const bool indexed = keepIndex && colourType == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  if (!indexed) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  // Must follow the transformations so that the row size read next is the transformed one: width
  // bytes when indexed, width times 3 otherwise.
  png_read_update_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  data.resize(rowBytes * static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) rows.push_back(data.data() + static_cast<std::size_t>(y) * rowBytes);
  png_read_image(png, rows.data());
  if (indexed) {
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    for (int i = 0; i < n; ++i) {
      img.palette.push_back((std::uint32_t{plte[i].red} << 16) | (std::uint32_t{plte[i].green} << 8) | plte[i].blue);
    }
    img.index = std::move(data);
    img.rgb.resize(img.index.size() * 3);
    for (std::size_t i = 0; i < img.index.size(); ++i) {
      // An index past the palette's end gives black.
      const std::uint32_t c = img.index[i] < img.palette.size() ? img.palette[img.index[i]] : 0;
      img.rgb[i * 3] = static_cast<std::uint8_t>(c >> 16);
      img.rgb[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
      img.rgb[i * 3 + 2] = static_cast<std::uint8_t>(c);
    }
  } else {
    img.rgb = std::move(data);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return img;
}

Image ReadPng(const std::filesystem::path& path, bool keepIndex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Image img;
    img.error = "cannot read " + path.string();
    return img;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return DecodePng(bytes, keepIndex);
}

std::size_t CountColours(const Image& image) {
  std::unordered_set<std::uint32_t> seen;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) seen.insert(image.At(x, y));
  }
  return seen.size();
}

PictureSource SourceOf(const Image& image) {
  return {image.width, image.height, [&image](int x, int y) { return image.At(x, y); }};
}

// Written here again on purpose: the tests' own expectation of where a front-end puts the
// picture, independent of the front-ends' code.
Rect FourByThreeIn(int w, int h) {
  Rect r{0, 0, w, h};
  // Wider than 4:3 gives bars left and right: 800x500 has 2400 > 2000, so w = 666 and x = 67;
  // otherwise bars top and bottom, as 640x600 gives h = 480, y = 60.
  if (w * 3 > h * 4) {
    r.w = h * 4 / 3;
    r.x = (w - r.w) / 2;
  } else {
    r.h = w * 3 / 4;
    r.y = (h - r.h) / 2;
  }
  return r;
}

std::string WindowComparison::Describe() const {
  if (checked == 0) return "no pixels compared";
  char buf[160];
  if (wrong == 0) {
    std::snprintf(buf, sizeof buf, "all %ld pixels compared match", checked);
  } else {
    std::snprintf(buf, sizeof buf, "%ld of %ld pixels compared wrong, the first at (%d,%d): #%06X", wrong, checked,
                  firstX, firstY, firstGot);
  }
  return buf;
}

WindowComparison CompareWindow(const Image& window, const PictureSource& picture, int step, long maxWrong,
                               std::optional<Rect> where) {
  WindowComparison c;
  if (window.Empty() || picture.width <= 0 || picture.height <= 0) return c;
  const Rect r = where ? *where : FourByThreeIn(window.width, window.height);
  if (r.w <= 0 || r.h <= 0) return c;
  for (int y = 0; y < window.height; y += step) {
    for (int x = 0; x < window.width; x += step) {
      const std::uint32_t got = window.At(x, y);
      const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      // The seam is the outermost inside row or column plus the one just outside: r.x = 67, r.w =
      // 666 gives columns 66, 67, 732 and 733.
      const bool nearEdge = x >= r.x - 1 && x <= r.x + r.w && y >= r.y - 1 && y <= r.y + r.h &&
                            (x <= r.x || x >= r.x + r.w - 1 || y <= r.y || y >= r.y + r.h - 1);
      // Black is accepted only outside the rectangle or on the seam; any other pixel must be
      // explained by the picture.
      bool ok = (!inside || nearEdge) && got == 0;
      if (!ok && (inside || nearEdge)) {
        // The picture pixels that this window pixel's area overlaps: the pixel has the colour
        // of one of them, or lies between them channel by channel (a mix, to rounding).
        const int u = std::clamp(x - r.x, 0, r.w - 1), v = std::clamp(y - r.y, 0, r.h - 1);
        // Clamping makes a seam pixel just outside use the picture's edge pixels. A 640-wide
        // picture in a 960-wide rectangle gives u = 1 the range 0..1 (two pixels); in a 1280-wide
        // one, u = 5 covers only pixel 2.
        const int x0 = u * picture.width / r.w, x1 = ((u + 1) * picture.width - 1) / r.w;
        const int y0 = v * picture.height / r.h, y1 = ((v + 1) * picture.height - 1) / r.h;
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        bool all = true;
        for (int sy = y0; sy <= y1 && !ok; ++sy) {
          for (int sx = x0; sx <= x1 && !ok; ++sx) {
            const std::uint32_t want = picture.at(sx, sy);
            ok = want == got;
            // A kNoColour pixel can never equal a 24-bit got and is left out of the channel
            // ranges.
            all = all && want != kNoColour;
            for (int ch = 0; ch < 3 && want != kNoColour; ++ch) {
              const int v8 = static_cast<int>((want >> (16 - 8 * ch)) & 0xFF);
              low[ch] = std::min(low[ch], v8);
              high[ch] = std::max(high[ch], v8);
            }
          }
        }
        // The blend test needs several covered pixels, all with a colour; each channel may then
        // lie one beyond their range.
        if (!ok && all && (x0 != x1 || y0 != y1)) {
          ok = true;
          for (int ch = 0; ch < 3; ++ch) {
            const int v8 = static_cast<int>((got >> (16 - 8 * ch)) & 0xFF);
            ok = ok && v8 >= low[ch] - 1 && v8 <= high[ch] + 1;
          }
        }
      }
      ++c.checked;
      if (!ok) {
        // Only the first wrong pixel is recorded; with the default maxWrong of 1 the check stops
        // there.
        if (c.wrong++ == 0) {
          c.firstX = x;
          c.firstY = y;
          c.firstGot = got;
        }
        if (c.wrong >= maxWrong) return c;
      }
    }
  }
  return c;
}

PictureSource IntroFrame(const Image& artwork, int col, int row) {
  return {640, 400, [&artwork, col, row](int x, int y) {
            // Canvas columns 0 and 1 both map to artwork column col, so each artwork pixel is
            // doubled both ways; outside the artwork the pixel is kNoColour.
            const int ax = col + x / 2, ay = row + y / 2;
            if (ax < 0 || ay < 0 || ax >= artwork.width || ay >= artwork.height) return kNoColour;
            return artwork.At(ax, ay);
          }};
}

void IntroWindowOrigin(int frame, int& col, int& row) {
  const int a = (frame - 1) % 361;
  const double pi = 3.14159265358979323846;
  const long x = std::lround(-std::sin(2.0 * a * pi / 90) * 40) - 120;
  const long y = std::lround(std::cos(3.0 * a * pi / 180) * 90) + 100;
  // Frame 1 gives x = -120, y = 190, start = 30280, so col = 160 and row = 189; with x in
  // -160..-80 and y in 10..190, this is col = 4 * (x + 160), row = y - 1.
  const long start = y * 160 + x;
  col = static_cast<int>(4 * (start % 160));
  row = static_cast<int>(start / 160);
}

}  // namespace testing_support
