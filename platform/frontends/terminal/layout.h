// Where the adapter's picture goes in a terminal of a given size: the text screen cell for cell,
// centred; the graphics picture as half-block cells at a 4:3 aspect, as large as fits, centred;
// and, where the terminal is too small for either, a short message saying what is needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Cell height over cell width of a usual terminal font (VGA_CELL_ASPECT overrides it), and the
// range a setting may give.
inline constexpr double kDefaultCellAspect = 2.0;
inline constexpr double kMinCellAspect = 0.5, kMaxCellAspect = 4.0;
// The smallest terminal the graphics picture is drawn in: 32x12 cells of picture (32x24
// half-block pixels for 320x200), a tenth of the picture each way, is about as small as the
// intro's letters still read.
inline constexpr int kPictureMinColumns = 40, kPictureMinRows = 12;

// The value of a VGA_CELL_ASPECT setting: a decimal number from kMinCellAspect to
// kMaxCellAspect; nothing when it is anything else.
std::optional<double> ParseCellAspect(std::string_view text);

struct Placement {
  bool fits = false;         // false: the terminal is smaller than needed
  int col = 0, row = 0;      // the top-left cell of the area, in the terminal
  int cols = 0, rows = 0;    // the area's size in cells
  int needCols = 0, needRows = 0;  // the smallest terminal that fits
};

// The text screen of `textCols` x `textRows` cells in a terminal of `termCols` x `termRows`.
Placement PlaceText(int termCols, int termRows, int textCols, int textRows);
// The graphics picture, each cell two pixels high: its width over its height is 4:3 when a
// cell is `cellAspect` times as high as wide, to the nearest cell.
Placement PlacePicture(int termCols, int termRows, double cellAspect);

// "needs 80×25, this terminal is 60×20" for a placement that does not fit; in a terminal too
// narrow for that, "needs 80×25"; narrower still, nothing.
std::u32string TooSmallMessage(const Placement& p, int termCols, int termRows);

}  // namespace platform
