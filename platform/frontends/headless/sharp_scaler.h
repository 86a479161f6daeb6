// Enlarges an RGB picture to a size that is not a whole multiple of it, keeping its pixels
// sharp and all the same size.
//
// Each output pixel takes the colour of the source pixels under it, weighted by how much of it
// each covers: where an output pixel lies inside one source pixel it is that pixel's colour
// exactly; where it straddles the edge between two, it mixes just those two. This is what
// enlarging by a whole factor with nearest-neighbour (every source pixel a block of identical
// pixels) and then shrinking to the size by area averaging gives, without the large picture in
// between. Every source pixel spans the same width and height in the output (720x400 to
// 1440x1080: 2 columns and 2.7 rows), edges soften over at most one output pixel. Nearest
// neighbour alone would make some source rows 2 output rows high and others 3; a smooth filter
// (bilinear, bicubic) would blur every edge over several pixels.
//
// Only enlarging (or keeping) a size: an output pixel never covers more than two source pixels
// in either direction.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class SharpScaler {
 public:
  // From srcWidth x srcHeight to dstWidth x dstHeight, neither smaller than the source.
  SharpScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

  // `src` is srcWidth*srcHeight RGB pixels (3 bytes each, rows from the top); `dst` becomes
  // dstWidth*dstHeight of them.
  void Scale(const std::uint8_t* src, std::vector<std::uint8_t>& dst);

  int DstWidth() const { return dstWidth_; }
  int DstHeight() const { return dstHeight_; }

  // One output pixel along one direction: source pixel `first` with weight 256 - `next`, and
  // the one after it with weight `next` (in 256ths).
  struct Tap {
    int first;
    int next;
  };
  // The taps for enlarging `src` pixels to `dst` (dst >= src).
  static std::vector<Tap> Taps(int src, int dst);

 private:
  int srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  std::vector<Tap> across_, down_;
  std::vector<std::uint8_t> rows_;  // the source rows widened to dstWidth
};

}  // namespace platform
