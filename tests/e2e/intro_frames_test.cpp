// The intro's frames as vgarun writes them, checked against the artwork itself: the frame on
// screen when retrace N begins is the 320x200 window at the display start latched at retrace
// N-1 (frame N-65's path point), each pixel doubled, in the colours of the DAC at retrace N.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pictures.h"
#include "support/vgarun_process.h"

namespace {

using testing_support::Image;
using testing_support::IntroWindowOrigin;
using testing_support::ReadPng;
using testing_support::RunVgarun;
using testing_support::ScratchDir;

TEST(IntroFrames, ShotsShowTheArtworkWindowAlongThePath) {
  ScratchDir dir;
  const std::vector<int> retraces = {400, 467, 600, 777, 900};
  std::vector<std::string> args = {"intro"};
  for (int n : retraces) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(n) + ":f" + std::to_string(n) + ".png");
  }
  args.push_back("--shot");
  args.push_back("end.png");
  ASSERT_EQ(RunVgarun(args, dir.path()).exitCode, 0);

  // Left behind: the empty text screen of mode 3 from display start 0 (not the last glide
  // position's memory). The run ends on frame 1192 = 149 x 8, in the cursor's off phase (8
  // frames on, 8 off), so nothing is lit.
  const Image end = ReadPng(dir.path() / "end.png");
  ASSERT_EQ(end.width, 720);
  ASSERT_EQ(end.height, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      ASSERT_EQ(end.At(x, y), 0u) << "pixel " << x << "," << y << " of the last picture";
    }
  }

  const Image art = ReadPng(ARTWORK_PATH, /*keepIndex=*/true);
  ASSERT_EQ(art.width, 640);
  ASSERT_EQ(art.height, 400);
  ASSERT_EQ(art.index.size(), 640u * 400u) << "the artwork is an 8-bit paletted PNG";
  for (int n : retraces) {
    const Image shot = ReadPng(dir.path() / ("f" + std::to_string(n) + ".png"));
    ASSERT_EQ(shot.width, 640) << n;
    ASSERT_EQ(shot.height, 400) << n;
    int col, row;
    IntroWindowOrigin(n - 65, col, row);
    int mismatches = 0;
    for (int y = 0; y < 400 && mismatches < 5; ++y) {
      for (int x = 0; x < 640 && mismatches < 5; ++x) {
        // Between frames 256 and 1000 the DAC holds the picture palette in full.
        const std::uint32_t want = art.palette[art.index[(row + y / 2) * 640 + col + x / 2]];
        if (shot.At(x, y) != want) {
          ADD_FAILURE() << "retrace " << n << ": first differing pixel at " << x << "," << y;
          ++mismatches;
        }
      }
    }
  }
}

}  // namespace
