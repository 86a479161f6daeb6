// Where the terminal front-end puts the picture: the graphics picture at 4:3 for the cell
// aspect, centred and as large as fits; the text screen centred; the message where the terminal
// is too small; and the VGA_CELL_ASPECT values it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/frontends/terminal/layout.h"

namespace {

using platform::Placement;

// One expected placement: the terminal size and cell aspect going in, then the picture's top-left
// cell and its size in cells coming out.
struct PictureCase {
  int termCols, termRows;
  double aspect;
  int col, row, cols, rows;
};
// Names a case by size and aspect, such as "80x25 at 2", because the struct carries no name of its
// own.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.termCols << "x" << c.termRows << " at " << c.aspect; }

class PicturePlacement : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PicturePlacement, Table) {
  const PictureCase& c = GetParam();
  const Placement p = platform::PlacePicture(c.termCols, c.termRows, c.aspect);
  ASSERT_TRUE(p.fits);
  EXPECT_EQ(p.col, c.col);
  EXPECT_EQ(p.row, c.row);
  EXPECT_EQ(p.cols, c.cols);
  EXPECT_EQ(p.rows, c.rows);
}

// Worked case: at 80x25 and aspect 2 the rows fill, so cols = 4/3 × 25 × 2 = 66.7, rounded to 67,
// and col = (80 − 67) / 2 = 6.5, giving 6. At 80x60 the columns fill instead: rows = 3/4 × 80 / 2
// = 30, and row = 15.
INSTANTIATE_TEST_SUITE_P(Sizes, PicturePlacement,
                         ::testing::Values(PictureCase{80, 25, 2.0, 6, 0, 67, 25}, PictureCase{250, 70, 2.0, 31, 0, 187, 70},
                                           PictureCase{120, 40, 2.0, 6, 0, 107, 40}, PictureCase{60, 20, 2.0, 3, 0, 53, 20},
                                           PictureCase{40, 12, 2.0, 4, 0, 32, 12}, PictureCase{80, 60, 2.0, 0, 15, 80, 30},
                                           PictureCase{100, 30, 2.4, 2, 0, 96, 30}, PictureCase{100, 40, 1.0, 23, 0, 53, 40}));

// Over many sizes and aspects: inside the terminal, centred, filling it one way, 4:3 to the
// nearest cell the other way.
TEST(PicturePlacementSweep, FourByThreeCentredAndAsLargeAsFits) {
  for (double aspect : {1.0, 1.8, 2.0, 2.25, 3.0}) {
    // The sizes start at the picture minimums, so every size in the sweep is expected to fit.
    for (int cols = platform::kPictureMinColumns; cols <= 300; cols += 7) {
      for (int rows = platform::kPictureMinRows; rows <= 120; rows += 5) {
        const Placement p = platform::PlacePicture(cols, rows, aspect);
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows) + " at " + std::to_string(aspect));
        ASSERT_TRUE(p.fits);
        ASSERT_GE(p.col, 0);
        ASSERT_GE(p.row, 0);
        ASSERT_LE(p.col + p.cols, cols);
        ASSERT_LE(p.row + p.rows, rows);
        // The two side margins differ by at most one cell, so an odd leftover puts its extra cell
        // on one side only.
        EXPECT_LE(std::abs((cols - p.cols - p.col) - p.col), 1);
        EXPECT_LE(std::abs((rows - p.rows - p.row) - p.row), 1);
        // One dimension equals the terminal's, so the picture is as large as fits.
        ASSERT_TRUE(p.cols == cols || p.rows == rows);
        // Either dimension may be the rounded one, so the check passes when the other follows from
        // it to within half a cell.
        EXPECT_TRUE(std::abs(p.cols - 4.0 / 3.0 * p.rows * aspect) <= 0.5 ||
                    std::abs(p.rows - 3.0 / 4.0 * p.cols / aspect) <= 0.5)
            << p.cols << "x" << p.rows;
      }
    }
  }
}

// The expected text of the message, which is empty where the terminal gets none.
struct TooSmallCase {
  int termCols, termRows;
  bool graphics;
  std::u32string message;
};

class TooSmall : public ::testing::TestWithParam<TooSmallCase> {};

TEST_P(TooSmall, SaysWhatIsNeeded) {
  const TooSmallCase& c = GetParam();
  // The graphics cases use aspect 2, and the text cases ask for an 80x25 screen.
  const Placement p = c.graphics ? platform::PlacePicture(c.termCols, c.termRows, 2.0)
                                 : platform::PlaceText(c.termCols, c.termRows, 80, 25);
  EXPECT_FALSE(p.fits);
  EXPECT_TRUE(platform::TooSmallMessage(p, c.termCols, c.termRows) == c.message);
}

// The message shortens as the terminal shrinks: at 30 columns only the requirement is given, and
// at 10 columns there is nothing.
INSTANTIATE_TEST_SUITE_P(Sizes, TooSmall,
                         ::testing::Values(TooSmallCase{60, 20, false, U"needs 80\u00D725, this terminal is 60\u00D720"},
                                           TooSmallCase{80, 24, false, U"needs 80\u00D725, this terminal is 80\u00D724"},
                                           TooSmallCase{120, 10, false, U"needs 80\u00D725, this terminal is 120\u00D710"},
                                           TooSmallCase{39, 30, true, U"needs 40\u00D712, this terminal is 39\u00D730"},
                                           TooSmallCase{30, 4, false, U"needs 80\u00D725"},
                                           TooSmallCase{10, 4, false, U""}));

TEST(TextPlacement, CentredWhereItFits) {
  const Placement big = platform::PlaceText(100, 30, 80, 25);
  EXPECT_TRUE(big.fits);
  EXPECT_EQ(big.col, 10);
  // Halves round down: (30 − 25) / 2 = 2.5 gives row 2, and at 250x70 the placement is col 85 and
  // row 22.
  EXPECT_EQ(big.row, 2);
  const Placement exact = platform::PlaceText(80, 25, 80, 25);
  EXPECT_TRUE(exact.fits);
  EXPECT_EQ(exact.col, 0);
  EXPECT_EQ(exact.row, 0);
  const Placement huge = platform::PlaceText(250, 70, 80, 25);
  EXPECT_EQ(huge.col, 85);
  EXPECT_EQ(huge.row, 22);
}

TEST(CellAspect, Values) {
  // Accepted values run from 0.5 to 4 inclusive.
  EXPECT_EQ(platform::ParseCellAspect("2"), 2.0);
  EXPECT_EQ(platform::ParseCellAspect("2.25"), 2.25);
  EXPECT_EQ(platform::ParseCellAspect("0.5"), 0.5);
  EXPECT_EQ(platform::ParseCellAspect("4"), 4.0);
  // Values out of range (4.01, 0.4, −2) give no value, and so does anything other than a plain
  // decimal number: leading blanks, suffixes, exponents, nan, inf or an empty string.
  for (const char* bad : {"", "4.01", "0.4", "-2", "abc", "2x", " 2", "2e0", "nan", "inf"}) {
    EXPECT_FALSE(platform::ParseCellAspect(bad).has_value()) << bad;
  }
}

}  // namespace
