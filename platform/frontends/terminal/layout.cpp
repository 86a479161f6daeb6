/*
 * Decides where the text screen or the half-block graphics picture sits in a terminal of a given
 * size, and what message to show when it cannot fit. PlaceText and PlacePicture compute a size and
 * centre it through Centred, which also records the smallest terminal needed. TooSmallMessage uses
 * those needs to fit a message into the terminal's width. ParseCellAspect checks a cell-aspect
 * setting against the allowed range.
 */
#include "platform/frontends/terminal/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

std::optional<double> ParseCellAspect(std::string_view text) {
  double v = 0;
  // The fixed format accepts no exponent. The whole text must be consumed, so "1.5x" is rejected.
  // An empty text fails to parse, and NaN fails the negated range test.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !(v >= kMinCellAspect && v <= kMaxCellAspect)) {
    return std::nullopt;
  }
  return v;
}

namespace {
Placement Centred(int termCols, int termRows, int cols, int rows, int needCols, int needRows) {
  Placement p;
  p.needCols = needCols;
  p.needRows = needRows;
  // When the terminal is too small, only the needs are set, and the area stays 0 x 0 at 0,0.
  p.fits = termCols >= needCols && termRows >= needRows;
  if (!p.fits) return p;
  p.cols = cols;
  p.rows = rows;
  // Centring rounds down: an 80-column area in 81 columns sits at column 0.
  p.col = (termCols - cols) / 2;
  p.row = (termRows - rows) / 2;
  return p;
}
}  // namespace

Placement PlaceText(int termCols, int termRows, int textCols, int textRows) {
  return Centred(termCols, termRows, textCols, textRows, textCols, textRows);
}

Placement PlacePicture(int termCols, int termRows, double cellAspect) {
  // Full height first; where that is too wide, full width.
  int rows = termRows;
  // At 80x25 with aspect 2.0, cols = round(66.67) = 67, which fits, so the picture is 67x25 at
  // column 6. At 100x50, 133 is too wide, so rows = round(37.5) = 38 and the picture is 100x38.
  int cols = static_cast<int>(std::lround(4.0 / 3.0 * rows * cellAspect));
  if (cols > termCols) {
    cols = termCols;
    rows = std::min(termRows, static_cast<int>(std::lround(3.0 / 4.0 * cols / cellAspect)));
  }
  // The picture needs 40x12 whatever the computed size, and its area is kept at least 1x1.
  return Centred(termCols, termRows, std::max(cols, 1), std::max(rows, 1), kPictureMinColumns, kPictureMinRows);
}

std::u32string TooSmallMessage(const Placement& p, int termCols, int termRows) {
  const auto size = [](int cols, int rows) {
    std::u32string s;
    for (char c : std::to_string(cols)) s += static_cast<char32_t>(c);
    s += U'\u00D7';
    for (char c : std::to_string(rows)) s += static_cast<char32_t>(c);
    return s;
  };
  const std::u32string needs = U"needs " + size(p.needCols, p.needRows);
  const std::u32string full = needs + U", this terminal is " + size(termCols, termRows);
  // Lengths count characters, and the × sign counts as one. If neither form fits, the result is
  // empty.
  if (static_cast<int>(full.size()) <= termCols) return full;
  if (static_cast<int>(needs.size()) <= termCols) return needs;
  return {};
}

}  // namespace platform
