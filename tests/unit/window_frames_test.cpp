// What the window shows and saves without a display: the picture it takes from the adapter
// (rendered afresh only when something it is made of changed, and then always what a fresh
// rendering gives), and the numbered capture files that never overwrite anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/bios.h"
#include "platform/frontends/headless/png_writer.h"
#include "platform/frontends/window/capture.h"
#include "platform/frontends/window/frame_source.h"
#include "platform/vga/render.h"
#include "support/machine_fixture.h"

namespace {

using platform::FrameSource;
using testing_support::MachineTest;

class WindowFrames : public MachineTest {
 protected:
  vga::Picture Fresh(std::uint64_t frame) {
    vga::Picture p;
    vga::Render(machine.adapter, frame, p);
    return p;
  }
};

// Random changes through every way the adapter's state is changed (ports, memory, the BIOS,
// the retrace's latch), each followed by a few frames: the picture is always the fresh
// rendering, and a new one is rendered only after a change or for a blink phase not seen yet.
TEST_F(WindowFrames, PictureIsAlwaysAFreshRenderingAndOnlyChangesAreRendered) {
  FrameSource frames;
  std::mt19937 random(3);
  platform::BiosSetCursorPos(machine, 10, 5);
  std::uint64_t frame = 0;
  for (int step = 0; step < 200; ++step) {
    const std::uint64_t before = frames.Renders();
    const FrameSource::PicturePtr first = frames.Picture(machine.adapter, frame);
    ASSERT_EQ(first->pixels, Fresh(frame).pixels) << "step " << step;
    // The same frame again: nothing rendered.
    EXPECT_EQ(frames.Picture(machine.adapter, frame), first);
    EXPECT_LE(frames.Renders(), before + 1);
    // Through all four blink phases: each at most rendered once until the next change.
    const std::uint64_t afterFirst = frames.Renders();
    for (std::uint64_t f = frame; f < frame + 32; f += 4) {
      ASSERT_EQ(frames.Picture(machine.adapter, f)->pixels, Fresh(f).pixels) << "step " << step << " frame " << f;
    }
    EXPECT_LE(frames.Renders(), afterFirst + 3);
    frame += random() % 40;

    switch (random() % 7) {
      case 0:  // a character or attribute through the B800 window
        vga::MemWrite(machine.adapter, 0xB8000 + random() % 4000, static_cast<std::uint8_t>(random()));
        break;
      case 1:  // a DAC colour through the ports
        machine.Out8(0x3C8, static_cast<std::uint8_t>(random() % 16));
        for (int c = 0; c < 3; ++c) machine.Out8(0x3C9, static_cast<std::uint8_t>(random() % 64));
        break;
      case 2:  // the cursor through the BIOS
        platform::BiosSetCursorPos(machine, static_cast<std::uint8_t>(random() % 80),
                                   static_cast<std::uint8_t>(random() % 25));
        break;
      case 3:  // a new display start, shown once latched
        machine.Out8(0x3D4, 0x0C);
        machine.Out8(0x3D5, 0);
        machine.Out8(0x3D4, 0x0D);
        machine.Out8(0x3D5, static_cast<std::uint8_t>(random() % 4 * 80));
        if (random() % 2) vga::LatchStartAddress(machine.adapter);
        break;
      case 4:  // a blinking character
        vga::MemWrite(machine.adapter, 0xB8001 + 2 * (random() % 2000), 0x8F);
        break;
      case 5:  // a glyph row in the font plane, straight into memory as a mode set does
        machine.adapter.Plane(2)[('A' + random() % 26) * 32 + random() % 16] = static_cast<std::uint8_t>(random());
        break;
      default:  // nothing at all
        break;
    }
  }
}

TEST_F(WindowFrames, AnIdleScreenIsRenderedOncePerBlinkPhaseAtMost) {
  FrameSource frames;
  for (std::uint64_t f = 0; f < 70 * 60; ++f) frames.Picture(machine.adapter, f);  // a minute
  EXPECT_LE(frames.Renders(), 4u);
  // The cursor blinks: its two phases differ, and each keeps its picture.
  EXPECT_NE(frames.Picture(machine.adapter, 0), frames.Picture(machine.adapter, 8));
  EXPECT_EQ(frames.Picture(machine.adapter, 0), frames.Picture(machine.adapter, 32));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class CaptureFiles : public ::testing::Test {
 protected:
  CaptureFiles() {
    char pattern[] = "/tmp/capture-test-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~CaptureFiles() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(CaptureFiles, NumberedNamesNeverOverwriteAFileOrFollowALink) {
  std::ofstream(dir_ / "appform-0001.png") << "a picture from before";
  std::filesystem::create_symlink(dir_ / "elsewhere.png", dir_ / "appform-0002.png");  // dangling
  platform::CaptureFolder folder(dir_.string(), "appform");
  vga::Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0};
  std::string error;
  const std::string first = platform::SaveScreenshot(folder, picture, error);
  const std::string second = platform::SaveScreenshot(folder, picture, error);
  EXPECT_EQ(first, dir_.string() + "/appform-0003.png") << error;
  EXPECT_EQ(second, dir_.string() + "/appform-0004.png") << error;
  EXPECT_EQ(ReadFile(dir_ / "appform-0001.png"), "a picture from before");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.png"));
  // The same bytes as the headless runner's PNG of the same picture.
  ASSERT_TRUE(platform::WritePng((dir_ / "reference.png").string(), picture, error)) << error;
  EXPECT_EQ(ReadFile(first), ReadFile(dir_ / "reference.png"));
  // Another ending counts on its own.
  EXPECT_EQ(folder.Reserve("apng", error), dir_.string() + "/appform-0001.apng");
}

TEST_F(CaptureFiles, FailuresLeaveNoFileAndSayWhy) {
  vga::Picture picture;
  picture.width = picture.height = 1;
  picture.pixels = {0};
  std::string error;
  platform::CaptureFolder missing((dir_ / "no-such-folder").string(), "intro");
  EXPECT_EQ(platform::SaveScreenshot(missing, picture, error), "");
  EXPECT_NE(error.find("no-such-folder/intro-0001.png"), std::string::npos) << error;

  // MP4 without ffmpeg on PATH: refused before any file is made.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir_.c_str(), 1);
  platform::CaptureFolder folder(dir_.string(), "intro");
  platform::Recording recording;
  error.clear();
  EXPECT_FALSE(recording.Start(folder, platform::RecordFormat::Mp4, error));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(CaptureFiles, AnimatedPngRecordingIsVgarunsRecorderUnderTheNextName) {
  platform::CaptureFolder folder(dir_.string(), "intro");
  platform::Recording recording;
  std::string error;
  ASSERT_TRUE(recording.Start(folder, platform::RecordFormat::Apng, error)) << error;
  EXPECT_EQ(recording.Path(), dir_.string() + "/intro-0001.apng");
  auto reference = platform::StartRecording((dir_ / "reference.apng").string(), platform::RecordOptions{}, error);
  ASSERT_TRUE(reference) << error;
  vga::Picture picture;
  picture.width = 640;
  picture.height = 400;
  for (int k = 0; k < 5; ++k) {
    picture.pixels.assign(640u * 400u, 0x010203u * static_cast<std::uint32_t>(k / 2));
    recording.AddFrame(picture);
    reference->AddFrame(picture);
  }
  ASSERT_TRUE(recording.Stop(error)) << error;
  ASSERT_TRUE(reference->Finish(error)) << error;
  EXPECT_FALSE(recording.Active());
  EXPECT_EQ(ReadFile(dir_ / "intro-0001.apng"), ReadFile(dir_ / "reference.apng"));
}

}  // namespace
