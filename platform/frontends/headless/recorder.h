// Records a run's every frame at the adapter's refresh rate, as an animated PNG or, through an
// ffmpeg child process, as an MP4 video at 60 frames a second.
//
// Frames go on a fixed canvas of 720x400, the widest picture the adapter makes (text mode with
// 9-dot cells): a narrower picture (the 256-colour mode's 640x400) is centred on black, as a
// monitor shows it centred; a larger one would be cut to the canvas around its centre.
//   APNG  one frame per retrace, each lasting 1/70.086 s (to the millisecond, without drift:
//         frame n ends at round(n / 70.086 s)); equal consecutive frames become one longer
//         frame, so a run's static stretches cost nothing.
//   MP4   raw RGB frames piped to ffmpeg (H.264, yuv420p), converted from 70.086 to 60 frames
//         a second by dropping or blending frames (see rate_converter.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frontends/headless/rate_converter.h"
#include "platform/vga/render.h"

namespace platform {

inline constexpr int kRecordWidth = 720;
inline constexpr int kRecordHeight = 400;
inline constexpr std::uint32_t kVideoFps = 60;

enum class RecordFormat { Unknown, Apng, Mp4 };

// By the file's ending (case does not matter): .png and .apng, .mp4.
RecordFormat RecordFormatOf(const std::string& path);

// The executable `name` as execvp would find it on PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// When the frame that ends at retrace n (counted from 1) stops being shown, in whole
// milliseconds from the start of the run, rounded to the nearest.
std::uint64_t RetraceEndMs(std::uint64_t n);

// `picture` centred on the recording canvas (kRecordWidth x kRecordHeight, black around it).
void PlaceOnCanvas(const vga::Picture& picture, std::vector<std::uint32_t>& canvas);

class Recorder {
 public:
  virtual ~Recorder() = default;
  // The frame on screen when the next retrace began.
  virtual void AddFrame(const vga::Picture& picture) = 0;
  // Completes the file. False with a reason when the recording failed (nothing recorded, the
  // file could not be written, the encoder failed); the unfinished file is then removed.
  virtual bool Finish(std::string& error) = 0;
};

// Starts a recording to `path` in the format its ending names (the rate conversion applies to
// MP4 only). Null with a reason when it cannot start: an unknown ending, no ffmpeg for MP4, a
// file that cannot be created.
std::unique_ptr<Recorder> StartRecording(const std::string& path, RateConversion rate, std::string& error);

}  // namespace platform
