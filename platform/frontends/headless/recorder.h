// Records a run's every frame at the adapter's refresh rate, as an animated PNG or, through an
// ffmpeg child process, as an MP4 video at 60 frames a second.
//
// Frames go on a fixed canvas of 720x400, the widest picture the adapter makes (text mode with
// 9-dot cells): a narrower picture (the 256-colour mode's 640x400) is centred on black, as a
// monitor shows it centred; a larger one would be cut to the canvas around its centre. Both
// formats say that the canvas shows at 4:3 (its pixels are 20:27, see display_ratio.h).
//   APNG  one frame per retrace, each lasting 1/70.086 s (to the millisecond, without drift:
//         frame n ends at round(n / 70.086 s)); equal consecutive frames become one longer
//         frame, so a run's static stretches cost nothing. Frames are compressed on worker
//         threads while the run goes on (apng_writer.h).
//   MP4   raw RGB frames piped to ffmpeg (H.264, yuv420p), converted from 70.086 to 60 frames
//         a second by dropping or blending frames (see rate_converter.h), optionally enlarged
//         to square pixels at 4:3 (sharp_scaler.h). The conversion, the enlarging and the
//         writing to ffmpeg run on a thread of their own, a few frames behind the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/frontends/headless/rate_converter.h"
#include "platform/vga/render.h"

namespace platform {

inline constexpr int kRecordWidth = 720;
inline constexpr int kRecordHeight = 400;
inline constexpr std::uint32_t kVideoFps = 60;

// x264's speed preset for MP4s, chosen by measurement (tests/bench/record_speed.sh).
inline constexpr const char* kVideoPreset = "ultrafast";
// An MP4 enlarged for sharing (--record-scale): its height, from 540 (720x540, the smallest
// 4:3 size that keeps every line and column of the 720x400 canvas) up to 4320; a multiple of 6
// so that the width, 4/3 of it, is whole and both are even, as 4:2:0 video needs.
inline constexpr int kMinScaleHeight = 540;
inline constexpr int kMaxScaleHeight = 4320;

enum class RecordFormat { Unknown, Apng, Mp4 };

struct RecordOptions {
  RateConversion rate = RateConversion::Blend;  // MP4 only
  int scaleHeight = 0;                          // MP4 only: the video's height at 4:3; 0 the canvas as it is
  std::FILE* progress = nullptr;                // a terminal to show progress on; null for none
  std::optional<std::uint64_t> totalFrames;     // the run's length in frames, when known
};

// Why `height` is no height to enlarge a video to; empty when it is one.
std::string ScaleHeightProblem(long long height);

// By the file's ending (case does not matter): .png and .apng, .mp4.
RecordFormat RecordFormatOf(const std::string& path);

// The executable `name` as execvp would find it on PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// When the frame that ends at retrace n (counted from 1) stops being shown, in whole
// milliseconds from the start of the run, rounded to the nearest.
std::uint64_t RetraceEndMs(std::uint64_t n);

// `picture` centred on the recording canvas (kRecordWidth x kRecordHeight, black around it).
void PlaceOnCanvas(const vga::Picture& picture, std::vector<std::uint32_t>& canvas);
// The same as RGB, 3 bytes a pixel.
void PlaceOnCanvasRgb(const vga::Picture& picture, std::vector<std::uint8_t>& canvas);

class Recorder {
 public:
  virtual ~Recorder() = default;
  // The frame on screen when the next retrace began.
  virtual void AddFrame(const vga::Picture& picture) = 0;
  // Completes the file. False with a reason when the recording failed (nothing recorded, the
  // file could not be written, the encoder failed); the unfinished file is then removed.
  virtual bool Finish(std::string& error) = 0;
};

// Starts a recording to `path` in the format its ending names. Null with a reason when it cannot
// start: an unknown ending, no ffmpeg for MP4, a file that cannot be created, an option that
// does not apply to the format or a scale height that ScaleHeightProblem rejects.
std::unique_ptr<Recorder> StartRecording(const std::string& path, const RecordOptions& options, std::string& error);

}  // namespace platform
