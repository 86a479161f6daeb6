// vgarun --record: the animated PNG holds every frame of the run at 70.086 Hz (checked frame by
// frame against --shot-at pictures of the same run), the MP4 path hands ffmpeg the right number
// of 60 Hz frames through an argument vector, and a missing or failing ffmpeg is never a success.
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
  EXPECT_EQ(info.numFrames, info.framesRead);
  // One frame for each change of picture, lasting as long as the run in all.
  EXPECT_EQ(static_cast<long>(info.framesRead), changes);
  EXPECT_LT(info.framesRead, static_cast<std::uint32_t>(retraces));  // the run has still stretches
  EXPECT_LE(std::fabs(end - retraces * 1000 / kHz), 1.0) << end << " ms for " << retraces << " retraces";
}

// A stand-in for ffmpeg: keeps its arguments and counts the bytes of video it is given; with
// STUB_FFMPEG=fail it reads everything and fails, with STUB_FFMPEG=quit it leaves at once.
void WriteFfmpegStub(const ScratchDir& dir) {
  std::filesystem::create_directory(dir / "bin");
  dir.Write("bin/ffmpeg",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > ffmpeg-args.txt\n"
            "case \"$STUB_FFMPEG\" in\n"
            "  fail) cat > /dev/null; echo 'stub: encoding failed' >&2; exit 3 ;;\n"
            "  quit) exit 0 ;;\n"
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

}  // namespace
