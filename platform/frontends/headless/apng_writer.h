// Writes an animated PNG (8-bit RGB) one picture at a time, straight to the file.
//
// Each picture comes with the moment its showing ends, in milliseconds from the start of the
// animation; a frame's delay is the difference between its end and the end of the frame before,
// so rounding never accumulates: the delays always add up to the last end time. A picture equal
// to the one before it lengthens that frame instead of adding one. A frame stores only the
// rectangle that changed since the picture before it (drawn over it, nothing disposed). Only
// the picture waiting for its end and the picture last written are kept in memory.
//
// The frame count in acTL is written when the animation is finished, so the file must be
// seekable (a regular file). The animation loops forever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace platform {

class ApngWriter {
 public:
  // fcTL delays are num/den seconds; this writer keeps den at 1000 (whole milliseconds, which
  // is also what browsers count in, so their timeline matches the file's to the millisecond).
  static constexpr std::uint16_t kDelayDenominator = 1000;
  // The longest delay one fcTL holds; a longer showing continues in 1x1 frames that change
  // nothing.
  static constexpr std::uint16_t kMaxDelay = 0xFFFF;

  ApngWriter() = default;
  ~ApngWriter();
  ApngWriter(const ApngWriter&) = delete;
  ApngWriter& operator=(const ApngWriter&) = delete;

  // Creates `path` for an animation of width x height. False (with a reason) when it cannot.
  bool Open(const std::string& path, int width, int height, std::string& error);
  // The next picture: width*height pixels 0x00RRGGBB, rows from the top, shown until `endMs`
  // (not before the end of the picture before it).
  void Add(const std::vector<std::uint32_t>& pixels, std::uint64_t endMs);
  // Writes the last frame, the end of the file and the frame count. False (with a reason) when
  // anything failed on the way or no picture was added; the file is then removed.
  bool Finish(std::string& error);

  std::uint32_t FramesWritten() const { return frames_; }

 private:
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  void WriteFrame(const std::vector<std::uint32_t>& pixels, std::uint64_t delayMs);
  void WriteFrameControl(const Rect& r, std::uint16_t delayMs);
  void WriteImageData(const std::vector<std::uint32_t>& pixels, const Rect& r);
  void FlushImageData();
  void WriteChunk(const char* type, const std::uint8_t* data, std::size_t size);
  void Fail(const std::string& why);
  Rect ChangedRect(const std::vector<std::uint32_t>& pixels) const;

  std::FILE* file_ = nullptr;
  std::string path_;
  int width_ = 0, height_ = 0;
  long actlOffset_ = 0;          // where acTL's data starts, for the frame count
  std::uint32_t sequence_ = 0;   // fcTL and fdAT sequence numbers
  std::uint32_t frames_ = 0;     // frames written
  bool firstFrame_ = true;       // the first frame is the default image (IDAT)
  std::string error_;

  std::vector<std::uint32_t> pending_;  // the picture whose end is not known yet
  bool hasPending_ = false;
  std::uint64_t pendingStart_ = 0, pendingEnd_ = 0;
  std::vector<std::uint32_t> shown_;    // the picture as the frames written so far leave it

  z_stream z_{};
  bool zReady_ = false;
  std::vector<std::uint8_t> zOut_;      // compressed bytes not yet in a chunk
  std::vector<std::uint8_t> rowPrev_, rowCur_, filtered_;
};

}  // namespace platform
