// The pieces of a recording: frame end times at 70.086 Hz, the canvas, the animated PNG writer
// (read back and composed frame by frame), the 70.086 -> 60 frames a second conversion, the
// sharp enlarging of videos and the progress line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/frontends/headless/apng_writer.h"
#include "platform/frontends/headless/rate_converter.h"
#include "platform/frontends/headless/record_progress.h"
#include "platform/frontends/headless/recorder.h"
#include "platform/frontends/headless/sharp_scaler.h"
#include "support/apng_reader.h"
#include "support/area_scale.h"

namespace {

using platform::ApngWriter;
using platform::RateConversion;
using platform::RateConverter;

constexpr double kHz = 70.086;

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)) {}
  ~TempFile() { std::filesystem::remove(path_); }
  std::string str() const { return path_.string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(RecordTiming, FrameEndsStayWithinHalfAMillisecondOfTheTrueRate) {
  std::uint64_t previous = 0;
  for (std::uint64_t n = 1; n <= 100000; ++n) {
    const std::uint64_t end = platform::RetraceEndMs(n);
    ASSERT_LE(std::fabs(static_cast<double>(end) - n * 1000.0 / kHz), 0.5) << "retrace " << n;
    ASSERT_GE(end - previous, 14u) << "retrace " << n;  // a frame lasts 14.27 ms
    ASSERT_LE(end - previous, 15u) << "retrace " << n;
    previous = end;
  }
}

TEST(RecordCanvas, PicturesAreCentredOnBlackAndCutWhenTooLarge) {
  struct Case {
    int width, height;
  };
  // One canvas of each kind for all the pictures, as a recording reuses them: what a picture
  // does not cover must come out black whatever the picture before left there.
  std::vector<std::uint32_t> canvas(std::size_t{platform::kRecordWidth} * platform::kRecordHeight, 0xABCDEF);
  std::vector<std::uint8_t> rgb(canvas.size() * 3, 0x5A);
  for (const Case c : {Case{640, 400}, Case{800, 480}, Case{320, 200}, Case{720, 400}, Case{640, 400}}) {
    vga::Picture p;
    p.width = c.width;
    p.height = c.height;
    p.pixels.resize(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) p.pixels[static_cast<std::size_t>(y) * c.width + x] = 0x010000u * (x % 251) + y + 1;
    }
    platform::PlaceOnCanvas(p, canvas);
    platform::PlaceOnCanvasRgb(p, rgb);
    ASSERT_EQ(canvas.size(), std::size_t{platform::kRecordWidth} * platform::kRecordHeight);
    ASSERT_EQ(rgb.size(), canvas.size() * 3);
    for (int y = 0; y < platform::kRecordHeight; ++y) {
      for (int x = 0; x < platform::kRecordWidth; ++x) {
        // The canvas point's place in the picture, both centred on the same middle.
        const int px = x - (platform::kRecordWidth - c.width) / 2, py = y - (platform::kRecordHeight - c.height) / 2;
        const bool inside = px >= 0 && px < c.width && py >= 0 && py < c.height;
        const std::uint32_t want = inside ? p.At(px, py) : 0;
        const std::size_t at = static_cast<std::size_t>(y) * platform::kRecordWidth + x;
        ASSERT_EQ(canvas[at], want) << c.width << "x" << c.height << " at " << x << "," << y;
        const std::uint32_t got = (std::uint32_t{rgb[at * 3]} << 16) | (std::uint32_t{rgb[at * 3 + 1]} << 8) | rgb[at * 3 + 2];
        ASSERT_EQ(got, want) << "RGB, " << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(RecordFormat, ChosenByTheFilesEnding) {
  struct Case {
    const char* path;
    platform::RecordFormat format;
  };
  for (const Case c : {Case{"a.png", platform::RecordFormat::Apng}, Case{"a.APNG", platform::RecordFormat::Apng},
                       Case{"dir.mp4/a.Mp4", platform::RecordFormat::Mp4}, Case{"a.gif", platform::RecordFormat::Unknown},
                       Case{"png", platform::RecordFormat::Unknown}, Case{"a.mp4.txt", platform::RecordFormat::Unknown}}) {
    EXPECT_EQ(platform::RecordFormatOf(c.path), c.format) << c.path;
  }
}

// Small pictures in a 5x3 animation: a few pixels differ from one to the next.
std::vector<std::uint32_t> SmallPicture(int variant) {
  std::vector<std::uint32_t> p(15);
  for (int i = 0; i < 15; ++i) p[i] = 0x102030u * static_cast<std::uint32_t>(i + 1);
  if (variant & 1) p[6] = 0xFF0000;
  if (variant & 2) p[13] = 0x00FF00;
  if (variant & 4) p[0] = p[14] = 0x0000FF;
  return p;
}

struct ReadFrame {
  testing_support::ApngFrameInfo info;
  std::vector<std::uint32_t> canvas;
};

std::vector<ReadFrame> ReadBack(const std::string& path, testing_support::ApngInfo& info) {
  std::vector<ReadFrame> frames;
  info = testing_support::ReadApng(Slurp(path), [&](const auto& f, const auto& canvas) { frames.push_back({f, canvas}); });
  return frames;
}

TEST(ApngWriter, EqualPicturesMergeAndEveryFrameShowsItsPictureForItsTime) {
  // (variant, end in ms): variants 1 and 2 repeat, so five pictures make three frames.
  const std::vector<std::pair<int, std::uint64_t>> added = {{1, 14}, {1, 29}, {1, 43}, {2, 57}, {2, 71}, {7, 86}};
  TempFile file("merge.apng");
  ApngWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(file.str(), 5, 3, error)) << error;
  for (const auto& [variant, end] : added) w.Add(SmallPicture(variant), end);
  ASSERT_TRUE(w.Finish(error)) << error;

  testing_support::ApngInfo info;
  const auto frames = ReadBack(file.str(), info);
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.numPlays, 0u);
  ASSERT_EQ(info.numFrames, 3u);
  ASSERT_EQ(frames.size(), 3u);
  const int wantVariant[] = {1, 2, 7};
  const std::uint16_t wantDelay[] = {43, 71 - 43, 86 - 71};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].canvas, SmallPicture(wantVariant[i])) << "frame " << i;
    EXPECT_EQ(frames[i].info.delayNum, wantDelay[i]) << "frame " << i;
    EXPECT_EQ(frames[i].info.delayDen, 1000) << "frame " << i;
  }
  // The first frame is whole; the next store only what changed: pixels 6 and 13 (columns 1..3,
  // rows 1..2), then pixels 0, 6 and 14 (the whole picture).
  EXPECT_EQ(frames[0].info.width * frames[0].info.height, 15u);
  EXPECT_EQ(frames[1].info.x, 1u);
  EXPECT_EQ(frames[1].info.y, 1u);
  EXPECT_EQ(frames[1].info.width, 3u);
  EXPECT_EQ(frames[1].info.height, 2u);
  EXPECT_EQ(frames[2].info.width * frames[2].info.height, 15u);
}

TEST(ApngWriter, AShowingLongerThanOneDelayHoldsGoesOnInFramesThatChangeNothing) {
  TempFile file("long.apng");
  ApngWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(file.str(), 5, 3, error)) << error;
  const std::uint64_t longEnd = 3 * 65535 + 1000;
  w.Add(SmallPicture(0), 100);
  w.Add(SmallPicture(3), 200);
  w.Add(SmallPicture(3), longEnd);
  w.Add(SmallPicture(4), longEnd + 14);
  ASSERT_TRUE(w.Finish(error)) << error;

  testing_support::ApngInfo info;
  const auto frames = ReadBack(file.str(), info);
  ASSERT_EQ(info.error, "");
  ASSERT_EQ(info.numFrames, frames.size());
  std::uint64_t total = 0;
  std::uint64_t shownAsVariant3 = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].info.delayDen, 1000);
    total += frames[i].info.delayNum;
    if (frames[i].canvas == SmallPicture(3)) shownAsVariant3 += frames[i].info.delayNum;
    if (i > 0 && frames[i].canvas == frames[i - 1].canvas) {
      // A continuation: one pixel, rewritten with what it already was.
      EXPECT_EQ(frames[i].info.width * frames[i].info.height, 1u) << "frame " << i;
    }
  }
  EXPECT_EQ(total, longEnd + 14);
  EXPECT_EQ(shownAsVariant3, longEnd - 100);
  EXPECT_EQ(frames.size(), 2u + 4u);  // 0, 3 in four parts (65535 x3 + the rest), 4
  EXPECT_EQ(frames.back().canvas, SmallPicture(4));
}

TEST(ApngWriter, NothingToRecordIsAFailureAndLeavesNoFile) {
  TempFile file("empty.apng");
  ApngWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(file.str(), 5, 3, error)) << error;
  EXPECT_FALSE(w.Finish(error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST(ApngWriter, AFileThatCannotBeCreatedIsReported) {
  ApngWriter w;
  std::string error;
  EXPECT_FALSE(w.Open("/nonexistent-folder/x.apng", 5, 3, error));
  EXPECT_NE(error.find("/nonexistent-folder/x.apng"), std::string::npos) << error;
}

// A w x h picture with a square of side 5 at a place that depends on `n`, over a background
// that changes with n / 3 (so that consecutive pictures sometimes differ everywhere).
std::vector<std::uint32_t> MovingSquare(int w, int h, int n) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h, 0x101010u * static_cast<std::uint32_t>(n / 3 % 8));
  const int x0 = (n * 7) % (w - 5), y0 = (n * 3) % (h - 5);
  for (int y = y0; y < y0 + 5; ++y) {
    for (int x = x0; x < x0 + 5; ++x) p[static_cast<std::size_t>(y) * w + x] = 0xFF8000u + static_cast<std::uint32_t>(n);
  }
  return p;
}

TEST(ApngWriter, FramesCompressedOnSeveralThreadsAreWrittenInOrder) {
  // Pictures n = 0..299, each added for two ends (the second merges) and n = 150 held for over
  // a minute (a continuation on the way among the others).
  constexpr int kW = 48, kH = 36, kPictures = 300;
  for (const int workers : {1, 2, 4}) {
    TempFile file("order-" + std::to_string(workers) + ".apng");
    ApngWriter w(workers);
    std::string error;
    ASSERT_TRUE(w.Open(file.str(), kW, kH, error)) << error;
    EXPECT_EQ(w.Workers(), workers);
    std::uint64_t end = 0;
    std::vector<std::uint64_t> ends;
    for (int n = 0; n < kPictures; ++n) {
      const auto picture = MovingSquare(kW, kH, n);
      end += 14;
      w.Add(picture, end);
      end += n == 150 ? 70000 : 15;
      w.Add(picture, end);
      ends.push_back(end);
    }
    ASSERT_TRUE(w.Finish(error)) << error;

    testing_support::ApngInfo info;
    const auto frames = ReadBack(file.str(), info);
    ASSERT_EQ(info.error, "") << workers << " workers";
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kPictures + 1)) << workers << " workers";
    std::uint64_t shownUntil = 0;
    std::size_t i = 0;
    for (int n = 0; n < kPictures; ++n) {
      // The picture's frame, and for n = 150 its continuation.
      for (int part = 0; part < (n == 150 ? 2 : 1); ++part, ++i) {
        ASSERT_EQ(frames[i].canvas, MovingSquare(kW, kH, n)) << workers << " workers, picture " << n;
        shownUntil += frames[i].info.delayNum;
      }
      ASSERT_EQ(shownUntil, ends[static_cast<std::size_t>(n)]) << workers << " workers, picture " << n;
    }
  }
}

TEST(ApngWriter, TheHeaderGivesThePixelShapeThatShowsThePictureAtFourToThree) {
  struct Case {
    int width, height;
    std::uint32_t perUnitAcross, perUnitDown;  // inverse of the pixel's width : height
  };
  for (const Case c : {Case{720, 400, 27, 20}, Case{640, 400, 6, 5}, Case{5, 3, 5, 4}, Case{1440, 1080, 1, 1}}) {
    TempFile file("phys.apng");
    ApngWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(file.str(), c.width, c.height, error)) << error;
    w.Add(std::vector<std::uint32_t>(static_cast<std::size_t>(c.width) * c.height, 0x123456), 14);
    ASSERT_TRUE(w.Finish(error)) << error;
    testing_support::ApngInfo info;
    ReadBack(file.str(), info);
    ASSERT_EQ(info.error, "");
    EXPECT_TRUE(info.hasPhys) << c.width << "x" << c.height;
    EXPECT_EQ(info.physUnit, 0) << c.width << "x" << c.height;
    EXPECT_EQ(info.physX, c.perUnitAcross) << c.width << "x" << c.height;
    EXPECT_EQ(info.physY, c.perUnitDown) << c.width << "x" << c.height;
    // Shown with pixels physY/physX as wide as high: 4:3.
    EXPECT_DOUBLE_EQ(c.width * static_cast<double>(info.physY) / info.physX / c.height, 4.0 / 3.0);
  }
}

// Input frames of one byte that carry their own number, all passed in one buffer that is
// overwritten for the next (as a recording reuses its buffers).
std::vector<std::vector<std::uint8_t>> Convert(RateConversion mode, const std::vector<std::uint8_t>& input) {
  std::vector<std::vector<std::uint8_t>> out;
  RateConverter c(mode, 60, [&out](const std::vector<std::uint8_t>& f) { out.push_back(f); });
  std::vector<std::uint8_t> buffer(1);
  for (const std::uint8_t v : input) {
    buffer[0] = v;
    c.Add(buffer);
  }
  c.Finish();
  EXPECT_EQ(c.FramesOut(), out.size());
  return out;
}

TEST(RateConverter, EitherWayARunGivesOneOutputFrameForEverySixtiethOfASecondItLasted) {
  for (const RateConversion mode : {RateConversion::Drop, RateConversion::Blend}) {
    for (const std::size_t n : {1u, 2u, 6u, 7u, 8u, 70u, 71u, 200u, 1192u}) {
      const auto out = Convert(mode, std::vector<std::uint8_t>(n, 9));
      const auto want = static_cast<std::size_t>(std::ceil(n * 60 / kHz - 1e-9));
      EXPECT_EQ(out.size(), want) << n << " frames, mode " << static_cast<int>(mode);
      EXPECT_EQ(platform::ConvertedFrameCount(n, 60), want) << n;
    }
  }
}

TEST(RateConverter, DropShowsTheFrameOnScreenWhenEachOutputFrameStarts) {
  std::vector<std::uint8_t> input(250);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i);
  const auto out = Convert(RateConversion::Drop, input);
  for (std::size_t j = 0; j < out.size(); ++j) {
    const auto onScreen = static_cast<std::size_t>(std::floor(j / 60.0 * kHz));
    ASSERT_EQ(out[j].at(0), onScreen) << "output frame " << j;
  }
}

TEST(RateConverter, BlendWeighsEachFrameByTheTimeItWasShown) {
  // Steps of brightness; each output value is the time-weighted mean over its 1/60 s.
  std::vector<std::uint8_t> input(150);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>((i * 37) % 256);
  const auto out = Convert(RateConversion::Blend, input);
  const double runEnd = input.size() / kHz;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double t0 = j / 60.0, t1 = std::min((j + 1) / 60.0, runEnd);
    double weighted = 0;
    for (std::size_t k = 0; k < input.size(); ++k) {
      const double overlap = std::min(t1, (k + 1) / kHz) - std::max(t0, k / kHz);
      if (overlap > 0) weighted += overlap * input[k];
    }
    ASSERT_NEAR(out[j].at(0), weighted / (t1 - t0), 0.5 + 1e-6) << "output frame " << j;
  }
}

TEST(RateConverter, BlendKeepsAStillPictureExactlyAsItIs) {
  RateConverter c(RateConversion::Blend, 60, [](const std::vector<std::uint8_t>& f) {
    for (std::size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], static_cast<std::uint8_t>(i * 13)) << i;
  });
  std::vector<std::uint8_t> still(64);
  for (std::size_t i = 0; i < still.size(); ++i) still[i] = static_cast<std::uint8_t>(i * 13);
  for (int k = 0; k < 100; ++k) c.Add(still);
  c.Finish();
  EXPECT_EQ(c.FramesOut(), platform::ConvertedFrameCount(100, 60));
}

struct ScaleCase {
  int sw, sh, dw, dh;
};
constexpr ScaleCase kScaleCases[] = {{720, 400, 1440, 1080}, {720, 400, 960, 720}, {720, 400, 720, 540},
                                     {640, 400, 1440, 1080}, {5, 3, 13, 7},        {7, 5, 7, 5}};

TEST(SharpScaler, EachOutputPixelMixesTheSourcePixelsUnderItByTheAreaTheyCover) {
  for (const ScaleCase c : kScaleCases) {
    // Every source pixel a colour of its own, neighbours far apart.
    std::vector<std::uint8_t> src(static_cast<std::size_t>(c.sw) * c.sh * 3);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>((i * 97 + i / 3 * 31) % 256);
    platform::SharpScaler scaler(c.sw, c.sh, c.dw, c.dh);
    std::vector<std::uint8_t> out;
    scaler.Scale(src.data(), out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.dw) * c.dh * 3);
    const auto want = testing_support::AreaScaled(src, c.sw, c.sh, c.dw, c.dh);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Weights in 256ths: at most one step off the exact mean, each way.
      ASSERT_NEAR(out[i], want[i], 1.0) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << ", byte " << i;
    }
  }
}

TEST(SharpScaler, PixelsStaySharpAndEverySourcePixelCoversTheSameShare) {
  for (const ScaleCase c : kScaleCases) {
    for (const auto& [src, dst] : {std::pair{c.sw, c.dw}, std::pair{c.sh, c.dh}}) {
      const auto taps = platform::SharpScaler::Taps(src, dst);
      ASSERT_EQ(taps.size(), static_cast<std::size_t>(dst));
      std::vector<int> share(static_cast<std::size_t>(src), 0);  // in 256ths of an output pixel
      int previous = 0;
      for (const auto& t : taps) {
        // In order, one source pixel or the mix of two neighbours: an edge softens over one
        // output pixel at most.
        ASSERT_GE(t.first, previous);
        ASSERT_LE(t.first, previous + 1);
        ASSERT_GE(t.next, 0);
        ASSERT_LT(t.next, 256);
        if (t.next > 0) {
          ASSERT_LT(t.first + 1, src);
        }
        share[static_cast<std::size_t>(t.first)] += 256 - t.next;
        if (t.next > 0) share[static_cast<std::size_t>(t.first) + 1] += t.next;
        previous = t.first;
      }
      // Nearest neighbour would give 720 -> 1080 rows of 2 and 3; here each covers 2.7.
      for (int k = 0; k < src; ++k) {
        ASSERT_NEAR(share[static_cast<std::size_t>(k)], 256.0 * dst / src, 2.0) << src << " to " << dst << ", pixel " << k;
      }
    }
  }
}

// A fake clock for the progress line, and what the line printed.
struct ProgressRun {
  double now = 100;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  ~ProgressRun() {
    std::fclose(out);
    std::free(text);
  }
  std::string Printed() {
    std::fflush(out);
    return std::string(text, size);
  }
};

TEST(RecordProgress, ShowsNothingForTheFirstSecondThenTheFramesOfHowManyAndTheTimeLeft) {
  ProgressRun run;
  platform::RecordProgress progress(run.out, 1192, [&run] { return run.now; });
  for (int i = 0; i < 70; ++i) {
    run.now += 0.01;
    progress.Frame();
  }
  EXPECT_EQ(run.Printed(), "");
  run.now = 100 + 1.2;
  progress.Frame();  // frame 71 after 1.2 s: 1121 frames to go at 71 in 1.2 s
  EXPECT_EQ(run.Printed(), "\rrecording frame 71 of 1192 (1.0 s of 17.0 s), 18.9 s left\x1b[K");
  run.now += 0.1;
  progress.Frame();  // too soon for another
  EXPECT_EQ(run.Printed().size(), std::string("\rrecording frame 71 of 1192 (1.0 s of 17.0 s), 18.9 s left\x1b[K").size());
  progress.Done();
  EXPECT_TRUE(run.Printed().ends_with("left\x1b[K\r\x1b[K")) << run.Printed();  // the line cleared
}

TEST(RecordProgress, LinesForRunsOfUnknownLengthAndSilenceWithoutATerminal) {
  EXPECT_EQ(platform::RecordProgress::Line(701, std::nullopt, 2.5), "recording frame 701 (10.0 s of video)");
  // A run that goes on past the length it was expected to have: no total then.
  EXPECT_EQ(platform::RecordProgress::Line(1300, 1192, 2.5), "recording frame 1300 (18.5 s of video)");
  EXPECT_EQ(platform::RecordProgress::Line(1192, 1192, 2.5), "recording frame 1192 of 1192 (17.0 s of 17.0 s), 0.0 s left");

  ProgressRun run;
  platform::RecordProgress quick(run.out, std::nullopt, [&run] { return run.now; });
  quick.Frame();
  run.now += 0.5;
  quick.Frame();
  quick.Done();  // a recording shorter than a second leaves nothing behind
  EXPECT_EQ(run.Printed(), "");

  double now = 0;
  platform::RecordProgress silent(nullptr, 1192, [&now] { return now; });
  for (int i = 0; i < 100; ++i, now += 1) silent.Frame();
  silent.Done();  // nothing to write to, nothing written (and nothing crashed)
}

TEST(RecordScale, HeightsThatGiveWholeEvenSizesAtFourToThreeAndLoseNoPixel) {
  for (const long long ok : {540, 720, 1080, 1440, 2160, 4320}) EXPECT_EQ(platform::ScaleHeightProblem(ok), "") << ok;
  for (const long long bad : {0, -1080, 400, 480, 534, 1000, 1081, 1082, 4326, 100000}) {
    EXPECT_NE(platform::ScaleHeightProblem(bad), "") << bad;
  }
}

}  // namespace
