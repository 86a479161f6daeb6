// Pictures as the tests compare them: PNG files decoded to 8-bit RGB, a window's picture
// checked against what the adapter shows, and the intro artwork's window along the glide path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;      // 3 bytes a pixel, rows top to bottom
  std::vector<std::uint8_t> index;    // paletted files read with keepIndex: a byte a pixel
  std::vector<std::uint32_t> palette;  // their palette as 0xRRGGBB
  std::string error;                   // why decoding failed; empty when it worked

  bool Empty() const { return width <= 0 || height <= 0; }
  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

// Any PNG (paletted, grey, 16-bit, with alpha, interlaced) as 8-bit RGB; with `keepIndex` an
// 8-bit paletted file also keeps its indices and palette.
Image DecodePng(const std::string& bytes, bool keepIndex = false);
Image ReadPng(const std::filesystem::path& path, bool keepIndex = false);

// The distinct colours of an image.
std::size_t CountColours(const Image& image);

// A picture of `width` x `height` pixels given by its colour at each pixel (0xRRGGBB).
struct PictureSource {
  int width = 0, height = 0;
  std::function<std::uint32_t(int x, int y)> at;
};
PictureSource SourceOf(const Image& image);

// The largest rectangle of aspect 4:3 that fits a window of w x h, centred: where the window
// front-end draws the adapter's picture.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
Rect FourByThreeIn(int w, int h);

struct WindowComparison {
  long checked = 0;  // pixels looked at
  long wrong = 0;    // pixels whose colour the picture cannot explain
  int firstX = -1, firstY = -1;
  std::uint32_t firstGot = 0;
  std::string Describe() const;
};

// Checks a screenshot of a window's client area against the picture it should show: inside
// the picture's rectangle (`where`, by default the largest 4:3 rectangle, centred) every pixel
// has the colour of a picture pixel that the window pixel covers, or, where it covers several
// (an edge the sharp scaler blends), a colour between theirs channel by channel, to rounding;
// misplaced pixels fail. Outside it the window is black. A one-pixel seam along the rectangle's
// edges may be either. Every `step`-th pixel of every `step`-th row is looked at; the check
// stops after `maxWrong` wrong pixels.
WindowComparison CompareWindow(const Image& window, const PictureSource& picture, int step = 1,
                               long maxWrong = 1, std::optional<Rect> where = std::nullopt);

// The intro's 640x400 picture for a window whose top-left canvas pixel is (col, row) of the
// 640x400 artwork: each artwork pixel of the 320x200 window doubled both ways.
PictureSource IntroFrame(const Image& artwork, int col, int row);

// The path point that intro frame `frame` (counted from 1) uses, as the window's top-left
// canvas pixel.
void IntroWindowOrigin(int frame, int& col, int& row);

}  // namespace testing_support
