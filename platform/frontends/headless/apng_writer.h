// Writes an animated PNG (8-bit RGB) one picture at a time, straight to the file.
//
// Each picture comes with the moment its showing ends, in milliseconds from the start of the
// animation; a frame's delay is the difference between its end and the end of the frame before,
// so rounding never accumulates: the delays always add up to the last end time. A picture equal
// to the one before it lengthens that frame instead of adding one. A frame stores only the
// rectangle that changed since the picture before it (drawn over it, nothing disposed).
//
// Frames are compressed on worker threads while the caller goes on making the next pictures;
// the caller's thread writes the compressed frames to the file in order. At most a few frames
// are on their way at once (Add waits for the oldest when that many are), so memory stays
// bounded: the picture waiting for its end, the picture last sent, and the frames on their way.
//
// Rows are stored unfiltered, except a row equal to the one above it, which is stored under the
// Up filter (all zeros); frames are compressed by libdeflate. Both were chosen by measuring the
// intro's frames (tests/bench/apng_settings.cpp): the pictures are flat colours, which deflate
// finds as long repeats of the bytes themselves, and the predicting filters break those up.
//
// The header records the pixel shape in pHYs so that the picture shows at 4:3 (see
// DisplayAspect). The frame count in acTL is written when the animation is finished, so the
// file must be seekable (a regular file). The animation loops forever.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontends/headless/display_ratio.h"

struct libdeflate_compressor;

namespace platform {

class ApngWriter {
 public:
  // fcTL delays are num/den seconds; this writer keeps den at 1000 (whole milliseconds, which
  // is also what browsers count in, so their timeline matches the file's to the millisecond).
  static constexpr std::uint16_t kDelayDenominator = 1000;
  // The longest delay one fcTL holds; a longer showing continues in 1x1 frames that change
  // nothing.
  static constexpr std::uint16_t kMaxDelay = 0xFFFF;
  // libdeflate's compression level (1 fastest .. 12 smallest), chosen by measurement.
  static constexpr int kCompressionLevel = 4;

  // `workers` threads compress frames (0: one for each processor this process may run on, at
  // most 4).
  explicit ApngWriter(int workers = 0);
  ~ApngWriter();
  ApngWriter(const ApngWriter&) = delete;
  ApngWriter& operator=(const ApngWriter&) = delete;

  // Creates `path` for an animation of width x height. False (with a reason) when it cannot.
  bool Open(const std::string& path, int width, int height, std::string& error);
  // The next picture: width*height pixels 0x00RRGGBB, rows from the top, shown until `endMs`
  // (not before the end of the picture before it).
  void Add(const std::vector<std::uint32_t>& pixels, std::uint64_t endMs);
  // The same, taking the picture from `pixels`, which is left holding a buffer of the same size
  // with pixels of no meaning (for a caller that refills it for the next picture: no copy).
  void Take(std::vector<std::uint32_t>& pixels, std::uint64_t endMs);
  // Writes the last frame, the end of the file and the frame count. False (with a reason) when
  // anything failed on the way or no picture was added; the file is then removed.
  bool Finish(std::string& error);

  // Frames in the file so far (those still being compressed are not counted).
  std::uint32_t FramesWritten() const { return frames_; }
  int Workers() const { return static_cast<int>(workers_.size()); }

 private:
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // Bytes whose storage only grows and is never cleared: frames reuse their buffers, and a
  // vector would zero all it grows by each time a frame is larger than the one before.
  struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0, capacity = 0;
    void Resize(std::size_t n) {
      if (n > capacity) {
        data = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        capacity = n;
      }
      size = n;
    }
  };
  // One frame on its way to the file: its rows as stored (filter byte first), then compressed.
  struct Frame {
    Rect rect;
    std::uint64_t delayMs = 0;
    bool first = false;                    // the default image (IDAT)
    std::uint32_t origin = 0;              // the picture's top left pixel, for continuations
    Bytes rows;                            // filled by the caller's thread
    Bytes compressed;                      // filled by a worker
    Bytes still;                           // a continuation's 1x1 image, compressed
    bool done = false;                     // compressed (guarded by mutex_)
    bool failed = false;                   // the compressor gave nothing
  };

  static bool Compress(libdeflate_compressor* c, const std::uint8_t* in, std::size_t size, Bytes& out);
  void SendFrame(const std::vector<std::uint32_t>& pixels, std::uint64_t delayMs);
  void WriteFrame(const Frame& f);
  void WriteReadyFrames(bool all);
  void WriteFrameControl(const Rect& r, std::uint16_t delayMs);
  void WriteImageData(const Bytes& compressed, bool first);
  void WriteChunk(const char* type, const std::uint8_t* data, std::size_t size, const std::uint8_t* head = nullptr,
                  std::size_t headSize = 0);
  void Fail(const std::string& why);
  void StopWorkers();
  void Work(libdeflate_compressor* compressor);
  Rect ChangedRect(const std::vector<std::uint32_t>& pixels) const;

  std::FILE* file_ = nullptr;
  std::string path_;
  int width_ = 0, height_ = 0;
  long actlOffset_ = 0;          // where acTL's data starts, for the frame count
  std::uint32_t sequence_ = 0;   // fcTL and fdAT sequence numbers
  std::uint32_t frames_ = 0;     // frames written
  bool firstSent_ = false;       // the first frame (the default image) has been sent
  std::string error_;

  std::vector<std::uint32_t> pending_;  // the picture whose end is not known yet
  bool hasPending_ = false;
  std::uint64_t pendingStart_ = 0, pendingEnd_ = 0;
  std::vector<std::uint32_t> shown_;    // the picture as the frames sent so far leave it

  // Frames on their way, oldest first; the workers take them in order from `toCompress_`.
  int wantedWorkers_ = 0;
  std::size_t maxInFlight_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;   // a frame to compress, or the end
  std::condition_variable done_;   // a frame compressed
  std::deque<std::unique_ptr<Frame>> inFlight_;
  std::deque<Frame*> toCompress_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Frame>> spare_;  // written frames kept for their buffers
  std::vector<libdeflate_compressor*> compressors_;  // one for each worker
  std::vector<std::thread> workers_;
};

}  // namespace platform
