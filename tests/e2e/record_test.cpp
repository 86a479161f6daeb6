// vgarun --record: the animated PNG holds every frame of the run at 70.086 Hz (checked frame by
// frame against --shot-at pictures of the same run), the MP4 path hands ffmpeg the run's frames
// converted to 60 Hz and enlarged as asked (checked frame by frame too) through an argument
// vector, a missing or failing ffmpeg is never a success, recordings and screenshots show at
// 4:3, and a long recording on a terminal shows its progress.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/apng_reader.h"
#include "support/area_scale.h"
#include "support/vgarun_process.h"

namespace {

using testing_support::RunProcess;
using testing_support::RunVgarun;
using testing_support::ScratchDir;

constexpr double kHz = 70.086;
constexpr int kCanvasWidth = 720, kCanvasHeight = 400;
// Escape while the intro fades in: the fade in, the fade out, the remark on the text screen.
constexpr const char* kShortRun = "<at 150><Esc>";
// Escape as soon as the intro polls for it: a run of about two seconds.
constexpr const char* kShorterRun = "<at 70><Esc>";

long Retraces(const std::string& err) {
  const auto at = err.rfind("retraces=");
  return at == std::string::npos ? -1 : std::stol(err.substr(at + 9));
}

// Files left under a temporary name (".NAME.XXXXXX.EXT").
int HiddenFiles(const ScratchDir& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().filename().string()[0] == '.';
  return n;
}

int Lines(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// A --shot-at picture as it should stand on the recording canvas: centred, black around it.
std::optional<std::vector<std::uint32_t>> ShotOnCanvas(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  if (w > kCanvasWidth || h > kCanvasHeight) return std::nullopt;
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight, 0);
  const int dx = (kCanvasWidth - w) / 2, dy = (kCanvasHeight - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const png_byte* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      canvas[static_cast<std::size_t>(y + dy) * kCanvasWidth + x + dx] =
          (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
  }
  return canvas;
}

// Sets an environment variable for the child processes of one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Record, AnimatedPngHoldsEveryRetraceFrameForItsTimeAndMergesOnlyEqualFrames) {
  ScratchDir dir;
  dir.Write("keys.txt", kShortRun);
  const auto rec = RunVgarun({"intro", "--keys", "keys.txt", "--record", "run.apng", "--stats"}, dir.path());
  ASSERT_EQ(rec.exitCode, 0) << rec.err;
  const long retraces = Retraces(rec.err);
  ASSERT_GT(retraces, 150);

  // The same run again, with the frame of every retrace as a picture of its own.
  std::vector<std::string> args = {"intro", "--keys", "keys.txt"};
  for (long n = 1; n <= retraces; ++n) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(n) + ":shot-" + std::to_string(n) + ".png");
  }
  const auto shots = RunVgarun(args, dir.path());
  ASSERT_EQ(shots.exitCode, 0) << shots.err;

  // Walk the animation: frame i ends at `end` ms; retrace n (from n-1 to n, in 1/70.086 s)
  // belongs to the frame that is on show at its middle.
  long nextRetrace = 1;
  long changes = 0;  // retraces whose frame differs from the one before
  std::vector<std::uint32_t> previousShot, previousFrame;
  std::uint64_t end = 0;
  long lastBoundary = 0;
  const auto info = testing_support::ReadApng(dir.Read("run.apng"), [&](const auto& f, const auto& canvas) {
    ASSERT_EQ(f.delayDen, 1000);
    const std::uint64_t start = end;
    end += f.delayNum;
    // Every frame ends on a retrace: within half a millisecond of n / 70.086 s, n rising.
    const long boundary = std::lround(end * kHz / 1000);
    EXPECT_LE(std::fabs(end - boundary * 1000 / kHz), 0.5 + 1e-9) << "frame ending at " << end << " ms";
    EXPECT_GT(boundary, lastBoundary) << "frame ending at " << end << " ms";
    lastBoundary = boundary;
    EXPECT_NE(canvas, previousFrame) << "two consecutive frames show the same picture, ending at " << end << " ms";
    previousFrame = canvas;
    for (; nextRetrace <= retraces && (nextRetrace - 0.5) * 1000 / kHz < end; ++nextRetrace) {
      ASSERT_GE((nextRetrace - 0.5) * 1000 / kHz, start);
      const auto shot = ShotOnCanvas((dir / ("shot-" + std::to_string(nextRetrace) + ".png")).string());
      ASSERT_TRUE(shot) << "shot " << nextRetrace;
      ASSERT_EQ(canvas, *shot) << "retrace " << nextRetrace << " in the frame from " << start << " to " << end << " ms";
      if (*shot != previousShot) ++changes;
      previousShot = *shot;
    }
  });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(nextRetrace, retraces + 1) << "retraces left without a frame";
  EXPECT_EQ(info.width, static_cast<std::uint32_t>(kCanvasWidth));
  EXPECT_EQ(info.height, static_cast<std::uint32_t>(kCanvasHeight));
  // The canvas shows at 4:3: pixels 20:27, 27 a unit across and 20 down.
  EXPECT_TRUE(info.hasPhys);
  EXPECT_EQ(info.physX, 27u);
  EXPECT_EQ(info.physY, 20u);
  EXPECT_EQ(info.physUnit, 0);
  EXPECT_EQ(info.numFrames, info.framesRead);
  // One frame for each change of picture, lasting as long as the run in all.
  EXPECT_EQ(static_cast<long>(info.framesRead), changes);
  EXPECT_LT(info.framesRead, static_cast<std::uint32_t>(retraces));  // the run has still stretches
  EXPECT_LE(std::fabs(end - retraces * 1000 / kHz), 1.0) << end << " ms for " << retraces << " retraces";
}

// A stand-in for ffmpeg: keeps its arguments and counts the bytes of video it is given; with
// STUB_FFMPEG=fail it reads everything and fails, with STUB_FFMPEG=quit it leaves at once. With
// STUB_FFMPEG=frames it cuts the video into frames of STUB_FRAME_BYTES, lists them in
// frames.txt (f000000, f000001, ...) and keeps those named in STUB_KEEP as NAME.rgb.
void WriteFfmpegStub(const ScratchDir& dir) {
  std::filesystem::create_directory(dir / "bin");
  dir.Write("bin/ffmpeg",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > ffmpeg-args.txt\n"
            "case \"$STUB_FFMPEG\" in\n"
            "  fail) cat > /dev/null; echo 'stub: encoding failed' >&2; exit 3 ;;\n"
            "  quit) exit 0 ;;\n"
            "  frames) exec env SHELL=/bin/sh split -a 6 -d -b \"$STUB_FRAME_BYTES\" --filter='echo \"$FILE\" >> frames.txt;"
            " case \" $STUB_KEEP \" in *\" $FILE \"*) cat > \"$FILE.rgb\" ;; *) cat > /dev/null ;; esac' - f ;;\n"
            "esac\n"
            "wc -c > ffmpeg-bytes.txt\n");
  ::chmod((dir / "bin/ffmpeg").c_str(), 0755);
}

TEST(Record, Mp4GivesFfmpegSixtyFramesASecondOfRawRgbWithTheFileNameUntouched) {
  struct Case {
    const char* rate;
  };
  for (const Case c : {Case{"drop"}, Case{"blend"}}) {
    ScratchDir dir;
    WriteFfmpegStub(dir);
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    ScopedEnv mode("STUB_FFMPEG", "");
    dir.Write("keys.txt", kShorterRun);
    // A name a shell would split and expand; ffmpeg must get it whole.
    const std::string name = "out $(touch pwned); x.mp4";
    const auto r =
        RunVgarun({"intro", "--keys", "keys.txt", "--record", name, "--record-rate", c.rate, "--stats"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << c.rate << ": " << r.err;
    const long retraces = Retraces(r.err);
    ASSERT_GT(retraces, 100) << r.err;
    const auto frames = static_cast<long>(std::ceil(retraces * 60 / kHz));
    EXPECT_EQ(std::stol(dir.Read("ffmpeg-bytes.txt")), frames * kCanvasWidth * kCanvasHeight * 3) << c.rate;
    const std::string argsText = dir.Read("ffmpeg-args.txt");
    // ffmpeg writes a temporary file beside it, named after it (".NAME.XXXXXX.mp4"), which
    // takes the name once the video is complete.
    const auto fileArg = argsText.find("\nfile:");
    ASSERT_NE(fileArg, std::string::npos) << argsText;
    const std::string written = argsText.substr(fileArg + 6, argsText.find('\n', fileArg + 1) - fileArg - 6);
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(written.size(), 1 + stem.size() + 7 + 4) << written;
    EXPECT_EQ(written.substr(0, stem.size() + 2), "." + stem + ".") << written;
    EXPECT_EQ(written.substr(written.size() - 4), ".mp4") << written;
    EXPECT_TRUE(dir.Exists(name)) << c.rate;
    EXPECT_FALSE(dir.Exists(written)) << c.rate;
    EXPECT_NE(argsText.find("\n720x400\n"), std::string::npos) << argsText;
    EXPECT_FALSE(dir.Exists("pwned")) << c.rate;
  }
}

TEST(Record, AFailingFfmpegMakesTheRunFail) {
  struct Case {
    const char* stub;
    const char* says;
  };
  for (const Case c : {Case{"fail", "exit status 3"}, Case{"quit", "stopped reading"}}) {
    ScratchDir dir;
    WriteFfmpegStub(dir);
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    ScopedEnv mode("STUB_FFMPEG", c.stub);
    dir.Write("keys.txt", kShorterRun);
    const auto r = RunVgarun({"intro", "--keys", "keys.txt", "--record", "out.mp4", "--stats"}, dir.path());
    EXPECT_EQ(r.exitCode, 74) << c.stub << ": " << r.err;
    EXPECT_NE(r.err.find("recording out.mp4 failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("out.mp4")) << c.stub;
    EXPECT_EQ(HiddenFiles(dir), 0) << c.stub;
    // The program itself ran to its end.
    EXPECT_NE(r.err.find("exit=0 retraces="), std::string::npos) << r.err;
  }
}

TEST(Record, WithoutFfmpegAnMp4RecordingIsAUsageErrorAndNothingRuns) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "empty");
  ScopedEnv path("PATH", (dir / "empty").string());
  const auto r = RunVgarun({"intro", "--record", "out.mp4", "--stats"}, dir.path());
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("recording out.mp4 needs ffmpeg"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("retraces="), std::string::npos) << r.err;
  EXPECT_FALSE(dir.Exists("out.mp4"));
  EXPECT_EQ(HiddenFiles(dir), 0);
}

// A recording whose folder cannot take it stops vgarun before the run in every format: the file
// is created (under its temporary name) before the first frame.
TEST(Record, AFolderThatCannotTakeTheFileStopsEveryFormatBeforeTheRun) {
  for (const char* format : {"png", "apng", "mp4"}) {
    for (const char* folder : {"no-such-folder", "a-file"}) {
      ScratchDir dir;
      WriteFfmpegStub(dir);
      ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
      ScopedEnv mode("STUB_FFMPEG", "");
      dir.Write("a-file", "not a folder");
      const std::string target = std::string(folder) + "/out." + format;
      const auto r = RunVgarun({"intro", "--record", target, "--stats"}, dir.path());
      EXPECT_EQ(r.exitCode, 64) << target << ": " << r.err;
      EXPECT_EQ(Lines(r.err), 1) << target << ": " << r.err;
      EXPECT_NE(r.err.find("cannot write " + target), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("retraces="), std::string::npos) << target << ": the run started";
      EXPECT_FALSE(dir.Exists("ffmpeg-args.txt")) << target << ": ffmpeg was started";
    }
  }
}

TEST(Record, UnusableRecordOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--record", "out.gif"},
      {"--record", "out.png", "--record-rate", "drop"},
      {"--record", "out.mp4", "--record-rate", "fast"},
      {"--record", "no-such-folder/out.png"},
      {"--record", "out.png", "--keys", "bad.txt"},
      {"--record"},
      {"--record", ""},
      {"--record", "out.png", "--shot", "out.png"},
      {"--record", "out.png", "--shot-at", "5:./out.png"},
      {"--record", "out.png", "--record-scale", "1080"},
      {"--record", "out.mp4", "--record-scale", "1000"},
      {"--record", "out.mp4", "--record-scale", "400"},
      {"--record", "out.mp4", "--record-scale", "8640"},
      {"--record", "out.mp4", "--record-scale", "big"},
      {"--record", "out.mp4", "--record-scale"},
  };
  for (const auto& extra : cases) {
    ScratchDir dir;
    dir.Write("bad.txt", "<NoSuchKey>");
    std::vector<std::string> args = {"intro", "--stats"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = RunVgarun(args, dir.path());
    std::string joined;
    for (const auto& a : extra) joined += a + " ";
    EXPECT_EQ(r.exitCode, 64) << joined << r.err;
    EXPECT_EQ(Lines(r.err), 1) << joined << r.err;
    EXPECT_EQ(r.err.find("retraces="), std::string::npos) << joined << r.err;
    EXPECT_FALSE(dir.Exists("out.png")) << joined;
  }
}

// The canvas as RGB bytes.
std::vector<std::uint8_t> CanvasRgb(const std::vector<std::uint32_t>& canvas) {
  std::vector<std::uint8_t> rgb(canvas.size() * 3);
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(canvas[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(canvas[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(canvas[i]);
  }
  return rgb;
}

TEST(Record, Mp4FramesAreTheRunsFramesConvertedToSixtyAndEnlargedSharply) {
  ScratchDir shots;
  shots.Write("keys.txt", kShorterRun);
  const auto plain = RunVgarun({"intro", "--keys", "keys.txt", "--stats"}, shots.path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const long retraces = Retraces(plain.err);
  ASSERT_GT(retraces, 100);
  std::vector<std::string> args = {"intro", "--keys", "keys.txt"};
  for (long n = 1; n <= retraces; ++n) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(n) + ":" + std::to_string(n) + ".png");
  }
  ASSERT_EQ(RunVgarun(args, shots.path()).exitCode, 0);
  std::vector<std::vector<std::uint8_t>> frame(static_cast<std::size_t>(retraces) + 1);  // by retrace, as RGB
  for (long n = 1; n <= retraces; ++n) {
    const auto canvas = ShotOnCanvas((shots / (std::to_string(n) + ".png")).string());
    ASSERT_TRUE(canvas) << "shot " << n;
    frame[static_cast<std::size_t>(n)] = CanvasRgb(*canvas);
  }
  const long videoFrames = static_cast<long>(std::ceil(retraces * 60 / kHz));
  // Video frames to look at: the first, the fades in and out (every retrace differs), the last.
  const std::vector<long> kept = {0, 10, 40, 62, 85, 100, videoFrames - 1};

  struct Case {
    const char* rate;
    int height;  // --record-scale; 0 for none
  };
  for (const Case c : {Case{"drop", 0}, Case{"blend", 0}, Case{"drop", 1080}}) {
    const int width = c.height ? c.height * 4 / 3 : kCanvasWidth, height = c.height ? c.height : kCanvasHeight;
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
    std::string keep;
    char name[16];
    for (const long j : kept) {
      std::snprintf(name, sizeof name, "f%06ld", j);
      keep += std::string(name) + " ";
    }
    ScratchDir dir;
    WriteFfmpegStub(dir);
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    ScopedEnv mode("STUB_FFMPEG", "frames");
    ScopedEnv bytes("STUB_FRAME_BYTES", std::to_string(frameBytes));
    ScopedEnv names("STUB_KEEP", keep);
    dir.Write("keys.txt", kShorterRun);
    std::vector<std::string> rec = {"intro", "--keys", "keys.txt", "--record", "out.mp4", "--record-rate", c.rate};
    if (c.height) {
      rec.push_back("--record-scale");
      rec.push_back(std::to_string(c.height));
    }
    const auto r = RunVgarun(rec, dir.path());
    ASSERT_EQ(r.exitCode, 0) << c.rate << " " << c.height << ": " << r.err;
    EXPECT_EQ(Lines(dir.Read("frames.txt")), videoFrames) << c.rate << " " << c.height;

    for (const long j : kept) {
      std::snprintf(name, sizeof name, "f%06ld.rgb", j);
      const std::string got = dir.Read(name);
      ASSERT_EQ(got.size(), frameBytes) << c.rate << " " << c.height << ", video frame " << j;
      // The canvas the frame should show: the frame on screen when it starts, or the mean of
      // those shown during its 1/60 s weighted by how long each was.
      std::vector<double> want(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 3, 0.0);
      if (std::string(c.rate) == "drop") {
        const long n = j * 70086 / 60000 + 1;
        for (std::size_t i = 0; i < want.size(); ++i) want[i] = frame[static_cast<std::size_t>(n)][i];
      } else {
        const double t0 = j / 60.0, t1 = std::min((j + 1) / 60.0, retraces / kHz);
        for (long n = 1; n <= retraces; ++n) {
          const double overlap = std::min(t1, n / kHz) - std::max(t0, (n - 1) / kHz);
          if (overlap <= 0) continue;
          for (std::size_t i = 0; i < want.size(); ++i) want[i] += overlap / (t1 - t0) * frame[static_cast<std::size_t>(n)][i];
        }
      }
      if (c.height) {
        std::vector<std::uint8_t> canvas(want.size());
        for (std::size_t i = 0; i < want.size(); ++i) canvas[i] = static_cast<std::uint8_t>(want[i]);
        want = testing_support::AreaScaled(canvas, kCanvasWidth, kCanvasHeight, width, height);
      }
      // Exact when dropping; the rounded mean when blending; enlarging mixes in 256ths.
      const double tolerance = c.height ? 1.0 : std::string(c.rate) == "drop" ? 0.0 : 0.5 + 1e-6;
      for (std::size_t i = 0; i < want.size(); ++i) {
        const auto v = static_cast<unsigned char>(got[i]);
        ASSERT_LE(std::fabs(v - want[i]), tolerance)
            << c.rate << " " << c.height << ", video frame " << j << ", pixel " << i / 3 % width << ","
            << i / 3 / width << " channel " << i % 3;
      }
    }
  }
}

// A PNG file's size and pHYs chunk, as libpng reads them.
struct PngHeader {
  bool read = false, hasPhys = false;
  png_uint_32 width = 0, height = 0, perUnitAcross = 0, perUnitDown = 0;
  int unit = -1;
};

PngHeader ReadPngHeader(const std::string& path) {
  PngHeader h;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return h;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.hasPhys = png_get_valid(png, info, PNG_INFO_pHYs) != 0;
    png_get_pHYs(png, info, &h.perUnitAcross, &h.perUnitDown, &h.unit);
    h.read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return h;
}

TEST(Record, ScreenshotsCarryThePixelShapeOfTheirMode) {
  ScratchDir dir;
  dir.Write("keys.txt", kShortRun);
  // Retrace 100: the 256-colour picture (640x400, pixels 5:6); at the end the text screen
  // (720x400, pixels 20:27).
  const auto r = RunVgarun({"intro", "--keys", "keys.txt", "--shot-at", "100:mid.png", "--shot", "end.png"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct Case {
    const char* file;
    png_uint_32 width, perUnitAcross, perUnitDown;
  };
  for (const Case c : {Case{"mid.png", 640, 6, 5}, Case{"end.png", 720, 27, 20}}) {
    const PngHeader h = ReadPngHeader((dir / c.file).string());
    ASSERT_TRUE(h.read) << c.file;
    EXPECT_EQ(h.width, c.width) << c.file;
    EXPECT_EQ(h.height, 400u) << c.file;
    EXPECT_TRUE(h.hasPhys) << c.file;
    EXPECT_EQ(h.perUnitAcross, c.perUnitAcross) << c.file;
    EXPECT_EQ(h.perUnitDown, c.perUnitDown) << c.file;
    EXPECT_EQ(h.unit, PNG_RESOLUTION_UNKNOWN) << c.file;
  }
}

bool Installed(const char* tool) {
  ScratchDir dir;
  return RunProcess("/bin/sh", {"-c", std::string("command -v ") + tool}, dir.path()).exitCode == 0;
}

TEST(Record, Mp4MadeByFfmpegHasTheConvertedFrameCount) {
  if (!Installed("ffmpeg") || !Installed("ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg to run this test)";
  }
  for (const char* rate : {"drop", "blend"}) {
    ScratchDir dir;
    dir.Write("keys.txt", kShorterRun);
    const auto r = RunVgarun({"intro", "--keys", "keys.txt", "--record", "run.mp4", "--record-rate", rate, "--stats"},
                             dir.path());
    ASSERT_EQ(r.exitCode, 0) << rate << ": " << r.err;
    const long retraces = Retraces(r.err);
    const auto probe = RunProcess("/usr/bin/env",
                                  {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=nb_read_frames,width,height,r_frame_rate", "-of", "default=noprint_wrappers=1",
                                   "run.mp4"},
                                  dir.path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    const long frames = static_cast<long>(std::ceil(retraces * 60 / kHz));
    EXPECT_NE(probe.out.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos)
        << rate << ": " << probe.out;
    EXPECT_NE(probe.out.find("width=720\nheight=400\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("r_frame_rate=60/1\n"), std::string::npos) << probe.out;
  }
}

TEST(Record, Mp4ShowsAtFourToThreeAndEnlargesToTheHeightAsked) {
  if (!Installed("ffmpeg") || !Installed("ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg to run this test)";
  }
  struct Case {
    const char* scale;  // --record-scale; null for none
    const char* size;   // what ffprobe says
  };
  for (const Case c : {Case{nullptr, "width=720\nheight=400\nsample_aspect_ratio=20:27\ndisplay_aspect_ratio=4:3\n"},
                       Case{"1080", "width=1440\nheight=1080\nsample_aspect_ratio=1:1\ndisplay_aspect_ratio=4:3\n"},
                       Case{"540", "width=720\nheight=540\nsample_aspect_ratio=1:1\ndisplay_aspect_ratio=4:3\n"}}) {
    ScratchDir dir;
    dir.Write("keys.txt", kShorterRun);
    std::vector<std::string> args = {"intro", "--keys", "keys.txt", "--record", "run.mp4", "--stats"};
    if (c.scale) {
      args.push_back("--record-scale");
      args.push_back(c.scale);
    }
    const auto r = RunVgarun(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto probe = RunProcess("/usr/bin/env",
                                  {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=width,height,sample_aspect_ratio,display_aspect_ratio,nb_read_frames", "-of",
                                   "default=noprint_wrappers=1", "run.mp4"},
                                  dir.path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find(c.size), std::string::npos) << probe.out;
    const long frames = static_cast<long>(std::ceil(Retraces(r.err) * 60 / kHz));
    EXPECT_NE(probe.out.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << probe.out;
  }
}

TEST(Record, OnATerminalARecordingOfMoreThanASecondShowsItsProgressAndClearsItAtTheEnd) {
  if (!Installed("script")) GTEST_SKIP() << "needs script (util-linux) for a terminal";
  // In real time the run lasts about two seconds: the line shows after one.
  ScratchDir dir;
  dir.Write("keys.txt", kShorterRun);
  const std::string command = std::string("'") + VGARUN_PATH + "' intro --realtime --keys keys.txt --record run.png --stats";
  const auto tty = RunProcess("/usr/bin/env", {"script", "-qefc", command, "/dev/null"}, dir.path());
  ASSERT_EQ(tty.exitCode, 0) << tty.out << tty.err;
  const long retraces = Retraces(tty.out);
  ASSERT_GT(retraces, 100) << tty.out;
  // Every showing rewrites the line: frames done of the run's length (known beforehand), the
  // video time, the time left; the frame counts rise.
  const std::string total = " of " + std::to_string(retraces) + " (";
  long shown = 0, lastFrame = 0;
  for (std::size_t at = tty.out.find("\rrecording frame "); at != std::string::npos;
       at = tty.out.find("\rrecording frame ", at + 1)) {
    const std::size_t end = tty.out.find("\x1b[K", at);
    ASSERT_NE(end, std::string::npos) << tty.out;
    const std::string line = tty.out.substr(at + 1, end - at - 1);
    const long frame = std::stol(line.substr(16));
    EXPECT_GT(frame, lastFrame) << line;
    EXPECT_LE(frame, retraces) << line;
    EXPECT_NE(line.find(total), std::string::npos) << line;
    EXPECT_NE(line.find(" s left"), std::string::npos) << line;
    lastFrame = frame;
    ++shown;
  }
  EXPECT_GT(shown, 0) << tty.out;
  // Cleared before the last word: the statistics line starts at the left, on a clean line.
  EXPECT_NE(tty.out.find("left\x1b[K\r\x1b[Kexit=0 retraces="), std::string::npos) << tty.out;

  // The same run with standard error going to a pipe: not a word of it, and the same recording
  // (the run that measured the length beforehand changed nothing).
  const auto piped = RunVgarun({"intro", "--realtime", "--keys", "keys.txt", "--record", "piped.png", "--stats"}, dir.path());
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "exit=0 retraces=" + std::to_string(retraces) + "\n");
  EXPECT_TRUE(dir.Read("run.png") == dir.Read("piped.png"));
}

}  // namespace
