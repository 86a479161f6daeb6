// Scaling the adapter's picture to the window, on the CPU.
//
// Sharp (the default): the picture fills the largest 4:3 rectangle of the window. Each window
// pixel takes the colour of the picture pixel it lies on; a window pixel that straddles the
// edge between two picture pixels takes a mix of both, weighted by how much of each it covers.
// This is what an integer pre-scale followed by a bilinear step gives when the step blends
// over one window pixel only: every picture pixel covers the same area, only edges blend, and
// the picture stays as sharp as the window's size allows at any size.
//
// Integer: each axis an integer multiple of the picture, the pair whose shape is nearest 4:3
// (shapes within 10 % of it count as equally near, and then the larger wins), centred on
// black. Every picture pixel is a block of exactly the same whole window pixels. A window
// smaller than the picture shows it the sharp way.
//
// Where the window is smaller than the picture along an axis, each window pixel averages the
// picture pixels it covers along that axis, so that thin strokes dim instead of vanishing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vga/render.h"

namespace platform {

enum class ScaleMode { Sharp, Integer };

// VGA_SCALE's value: "sharp" or "integer"; empty for anything else.
std::optional<ScaleMode> ParseScaleMode(std::string_view value);

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Where a srcW x srcH picture goes in a window of outW x outH pixels.
PixelRect PictureRect(ScaleMode mode, int srcW, int srcH, int outW, int outH);

// The window size a program opens with on a desktop whose usable area is maxW x maxH: the
// largest k x (720 x 540) that fits, where the 720-dot text picture is k window pixels to a dot
// across; a desktop smaller than 720 x 540 gets the largest 4:3 size that fits.
void DefaultWindowSize(int maxW, int maxH, int& w, int& h);

class Scaler {
 public:
  // Prepares the scaling of srcW x srcH pictures onto dstW x dstH pixels.
  void Configure(int srcW, int srcH, int dstW, int dstH);
  bool ConfiguredFor(int srcW, int srcH, int dstW, int dstH) const {
    return srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_;
  }

  // Draws every output row that shows any of the picture's rows first..last (all rows of
  // `p` must match the configured size) into `out`, which points at the output's top-left
  // pixel (0x00RRGGBB, `pitch` bytes from one row to the next). Returns the output rows drawn
  // as [firstRow, lastRow]; empty (first > last) when none.
  std::pair<int, int> Draw(const vga::Picture& p, int first, int last, std::uint32_t* out, std::ptrdiff_t pitch);

 private:
  // For each output pixel along one axis: the picture pixels it covers (from `first`, `count`
  // of them) and their weights out of 256, at weights[offset..offset+count).
  struct Axis {
    std::vector<int> first, count, offset;
    std::vector<std::uint16_t> weights;
    void Build(int src, int dst);
  };
  // Picture row `row` scaled across, computed at most once per Draw: into `into` (an output
  // row that stays as it is for the rest of the Draw) when given, else into scaled_.
  const std::uint32_t* ScaledRow(const vga::Picture& p, int row, std::uint32_t* into = nullptr);

  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  Axis columns_, rows_;
  bool twoTapColumns_ = true;  // no output column covers more than two picture columns
  // Then, by output column: the two picture columns it mixes and the second one's weight.
  std::vector<std::int32_t> columnA_, columnB_;
  std::vector<std::uint32_t> columnWeightB_;
  // By block of 8 output columns: its first picture column, or -1 where the block is done one
  // pixel at a time; by output column: its picture column counted from the block's first.
  std::vector<std::int32_t> blockBase_, columnInBlock_;
  std::vector<std::uint16_t> blockWeights16_;  // each column's weight for its four bytes
  // Rows of the picture scaled across, computed once per Draw call (in scaled_ or in the output);
  // rows equal to the one above share its scaled row.
  std::vector<std::uint32_t> scaled_;
  std::vector<const std::uint32_t*> scaledRow_;
  std::vector<std::uint32_t> scaledStamp_;
  std::uint32_t stamp_ = 0;
};

}  // namespace platform
