/*
 * Streams pictures into an animated PNG. Take holds each picture until a different one fixes its
 * delay. SendFrame then crops it to the rectangle changed since the last sent picture, lays out
 * its rows with filter bytes and queues it. Worker threads, each with its own libdeflate
 * compressor, compress the queued frames, and WriteReadyFrames writes the finished ones on the
 * caller's thread in the order they were sent. Open writes the header chunks and starts the
 * workers; Finish sends the last picture, drains the queue, stops the workers, writes IEND and
 * seeks back to put the frame count into acTL. Only the first failure is kept, and after it no
 * chunk is written.
 */
#include "platform/frontends/headless/apng_writer.h"

#include <libdeflate.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kChunkData = 1 << 16;  // compressed bytes per IDAT or fdAT chunk
constexpr int kBytesPerPixel = 3;
constexpr int kMostWorkers = 4;

void Put32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v);
}

void PutRgb(std::uint8_t* at, std::uint32_t pixel) {
  at[0] = static_cast<std::uint8_t>(pixel >> 16);
  at[1] = static_cast<std::uint8_t>(pixel >> 8);
  at[2] = static_cast<std::uint8_t>(pixel);
}

// The processors this process may run on (its affinity, which a container or taskset narrows).
int AvailableProcessors() {
  cpu_set_t set;
  // hardware_concurrency may return 0, hence the floor of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// zlib-wrapped deflate of `size` bytes at `in` into `out`; false when the compressor gave nothing.
bool ApngWriter::Compress(libdeflate_compressor* c, const std::uint8_t* in, std::size_t size, Bytes& out) {
  // The buffer is sized to libdeflate's bound for `size` input bytes; libdeflate returns 0 when
  // its output does not fit.
  out.Resize(libdeflate_zlib_compress_bound(c, size));
  out.size = libdeflate_zlib_compress(c, in, size, out.data.get(), out.size);
  return out.size > 0;
}

// For example, 8 available processors give 4 workers, and 2 give 2.
ApngWriter::ApngWriter(int workers) : wantedWorkers_(workers > 0 ? workers : std::min(AvailableProcessors(), kMostWorkers)) {}

ApngWriter::~ApngWriter() {
  StopWorkers();
  // The compressors are freed only after StopWorkers has joined the threads that use them.
  for (auto* c : compressors_) libdeflate_free_compressor(c);
  if (file_) std::fclose(file_);
}

void ApngWriter::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

// A chunk whose data is `head` (if any) followed by `data`.
void ApngWriter::WriteChunk(const char* type, const std::uint8_t* data, std::size_t size, const std::uint8_t* head,
                            std::size_t headSize) {
  if (!error_.empty()) return;
  std::uint8_t start[8];
  // The length counts the head and the data, not the type or the CRC. The CRC is chained over the
  // type, then the head, then the data.
  Put32(start, static_cast<std::uint32_t>(headSize + size));
  std::memcpy(start + 4, type, 4);
  std::uint32_t crc = libdeflate_crc32(0, start + 4, 4);
  if (headSize > 0) crc = libdeflate_crc32(crc, head, headSize);
  if (size > 0) crc = libdeflate_crc32(crc, data, size);
  std::uint8_t tail[4];
  Put32(tail, crc);
  if (std::fwrite(start, 1, 8, file_) != 8 || (headSize > 0 && std::fwrite(head, 1, headSize, file_) != headSize) ||
      (size > 0 && std::fwrite(data, 1, size, file_) != size) || std::fwrite(tail, 1, 4, file_) != 4) {
    Fail("cannot write " + path_);
  }
}

bool ApngWriter::Open(const std::string& path, int width, int height, std::string& error) {
  path_ = path;
  width_ = width;
  height_ = height;
  if (width <= 0 || height <= 0) {
    error = "an animation needs a size, not " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  for (int i = 0; i < wantedWorkers_; ++i) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kCompressionLevel);
    if (!c) {
      error = "cannot start the compressor";
      return false;
    }
    compressors_.push_back(c);
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot write " + path;
    return false;
  }

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(kSignature, 1, 8, file_) != 8) Fail("cannot write " + path_);
  std::uint8_t ihdr[13] = {};
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = 2;  // RGB
  WriteChunk("IHDR", ihdr, sizeof ihdr);
  // Pixels per unit across and down, unit unknown: only their ratio counts, the inverse of the
  // pixel's shape.
  const PixelAspect aspect = DisplayAspect(width, height);
  std::uint8_t phys[9] = {};
  Put32(phys, aspect.height);
  Put32(phys + 4, aspect.width);
  WriteChunk("pHYs", phys, sizeof phys);
  // This is the position of the whole acTL chunk (its length field). Finish rewrites the entire
  // chunk there, so its CRC is computed again with the count.
  actlOffset_ = std::ftell(file_);
  std::uint8_t actl[8] = {};  // frame count filled in by Finish; 0 plays = loop forever
  WriteChunk("acTL", actl, sizeof actl);
  // If the header fails, the partial file is removed and no worker is started.
  if (!error_.empty()) {
    error = error_;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path.c_str());
    return false;
  }
  // For example, 4 workers allow 6 frames on their way at once.
  maxInFlight_ = compressors_.size() + 2;
  for (auto* c : compressors_) workers_.emplace_back([this, c] { Work(c); });
  return true;
}

void ApngWriter::Work(libdeflate_compressor* compressor) {
  for (;;) {
    Frame* f = nullptr;
    {
      std::unique_lock lock(mutex_);
      // Stopping takes precedence over queued work; Finish writes every frame before it calls
      // StopWorkers.
      work_.wait(lock, [this] { return stopping_ || !toCompress_.empty(); });
      if (stopping_) return;
      f = toCompress_.front();
      toCompress_.pop_front();
    }
    bool ok = Compress(compressor, f->rows.data.get(), f->rows.size, f->compressed);
    // Such a frame needs continuations, so a 1x1 image of the top left pixel is also compressed,
    // unfiltered. Drawn at (0,0), it repeats the pixel already there.
    if (f->delayMs > kMaxDelay) {
      std::uint8_t still[1 + kBytesPerPixel] = {0};
      PutRgb(still + 1, f->origin);
      ok = Compress(compressor, still, sizeof still, f->still) && ok;
    }
    {
      std::lock_guard lock(mutex_);
      // `done` is set under the mutex because WriteReadyFrames reads it under the same lock.
      f->failed = !ok;
      f->done = true;
    }
    done_.notify_all();
  }
}

void ApngWriter::StopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
}

ApngWriter::Rect ApngWriter::ChangedRect(const std::vector<std::uint32_t>& pixels) const {
  // `left` starts at width_ and `right` at -1, so the first changed row sets both.
  int top = -1, bottom = -1, left = width_, right = -1;
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* a = pixels.data() + static_cast<std::size_t>(y) * width_;
    const std::uint32_t* b = shown_.data() + static_cast<std::size_t>(y) * width_;
    if (std::memcmp(a, b, static_cast<std::size_t>(width_) * sizeof *a) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = width_ - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  // When nothing changed, the result is an empty rectangle; SendFrame widens it to 1x1.
  if (top < 0) return Rect{0, 0, 0, 0};
  // For example, changed pixels at (10,3) and (20,5) give x 10, y 3, w 11, h 3.
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

void ApngWriter::WriteFrameControl(const Rect& r, std::uint16_t delayMs) {
  std::uint8_t fctl[26] = {};
  // fcTL and fdAT share a single sequence counter that runs across both chunk types.
  Put32(fctl, sequence_++);
  Put32(fctl + 4, static_cast<std::uint32_t>(r.w));
  Put32(fctl + 8, static_cast<std::uint32_t>(r.h));
  Put32(fctl + 12, static_cast<std::uint32_t>(r.x));
  Put32(fctl + 16, static_cast<std::uint32_t>(r.y));
  Put16(fctl + 20, delayMs);
  Put16(fctl + 22, kDelayDenominator);
  fctl[24] = 0;  // dispose: leave the frame as drawn
  fctl[25] = 0;  // blend: replace the rectangle
  WriteChunk("fcTL", fctl, sizeof fctl);
}

// A frame's compressed image as IDAT chunks (the default image) or fdAT chunks.
void ApngWriter::WriteImageData(const Bytes& compressed, bool first) {
  // For example, 150000 compressed bytes go out as chunks of 65536, 65536 and 18928.
  for (std::size_t at = 0; at < compressed.size; at += kChunkData) {
    const std::size_t n = std::min(kChunkData, compressed.size - at);
    // IDAT chunks carry no sequence number. For fdAT, the sequence number is passed as the chunk's
    // head, so the data is not copied.
    if (first) {
      WriteChunk("IDAT", compressed.data.get() + at, n);
    } else {
      std::uint8_t sequence[4];
      Put32(sequence, sequence_++);
      WriteChunk("fdAT", compressed.data.get() + at, n, sequence, sizeof sequence);
    }
  }
}

void ApngWriter::WriteFrame(const Frame& f) {
  if (f.failed) Fail("compression failed");
  if (!error_.empty()) return;
  // For example, a delay of 150000 ms is written as pieces of 65535, 65535 and 18930. The first
  // piece carries the frame's image and the other two carry 1x1 still images. frames_ counts 3. A
  // delay of 0 still writes one piece.
  const Rect still{0, 0, 1, 1};
  std::uint64_t delayMs = f.delayMs;
  bool firstPiece = true;
  do {
    const auto d = static_cast<std::uint16_t>(std::min<std::uint64_t>(delayMs, kMaxDelay));
    WriteFrameControl(firstPiece ? f.rect : still, d);
    // Only the first piece of the first frame is the default image; its continuations are fdAT.
    WriteImageData(firstPiece ? f.compressed : f.still, f.first && firstPiece);
    firstPiece = false;
    ++frames_;
    delayMs -= d;
  } while (delayMs > 0 && error_.empty());
}

// Writes the compressed frames at the head of the line, in order; then waits, if `all`, until
// every frame is written, otherwise until there is room for one more frame on its way.
void ApngWriter::WriteReadyFrames(bool all) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Frames are written strictly in the order they were sent, even if a later frame finishes
    // first. The lock is released while writing so that workers can keep reporting.
    while (!inFlight_.empty() && inFlight_.front()->done) {
      std::unique_ptr<Frame> f = std::move(inFlight_.front());
      inFlight_.pop_front();
      lock.unlock();
      WriteFrame(*f);
      spare_.push_back(std::move(f));
      lock.lock();
    }
    // With `all`, this waits until every frame is written; otherwise it waits until fewer than
    // maxInFlight_ frames remain.
    if (all ? inFlight_.empty() : inFlight_.size() < maxInFlight_) return;
    done_.wait(lock);
  }
}

// Hands the picture to the workers as the next frame: the rectangle that changed since the
// picture before, its rows as stored.
void ApngWriter::SendFrame(const std::vector<std::uint32_t>& pixels, std::uint64_t delayMs) {
  std::unique_ptr<Frame> f;
  if (spare_.empty()) {
    f = std::make_unique<Frame>();
  } else {
    f = std::move(spare_.back());
    spare_.pop_back();
  }
  // Before the first send, shown_ holds no picture, so the first frame covers the whole picture.
  Rect r = firstSent_ ? ChangedRect(pixels) : Rect{0, 0, width_, height_};
  // A frame is still needed to carry the delay, so it becomes a 1x1 frame at the origin, which
  // redraws the same pixel.
  if (r.w == 0) r = Rect{0, 0, 1, 1};
  f->rect = r;
  f->delayMs = delayMs;
  f->first = !firstSent_;
  f->origin = pixels[0];
  f->done = f->failed = false;
  firstSent_ = true;

  // Each row is one filter byte followed by 3 bytes per pixel; for example, w 320 gives 961 bytes
  // per row.
  const std::size_t n = static_cast<std::size_t>(r.w) * kBytesPerPixel;
  f->rows.Resize((n + 1) * static_cast<std::size_t>(r.h));
  for (int y = 0; y < r.h; ++y) {
    std::uint8_t* row = f->rows.data.get() + static_cast<std::size_t>(y) * (n + 1);
    const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(r.y + y) * width_ + r.x;
    if (y > 0 && std::memcmp(src, src - width_, static_cast<std::size_t>(r.w) * sizeof *src) == 0) {
      // A repeated row (every line of the 256-colour mode comes twice) is all zeros under Up.
      row[0] = 2;
      std::memset(row + 1, 0, n);
      continue;
    }
    row[0] = 0;  // no filter
    for (int x = 0; x < r.w; ++x) PutRgb(row + 1 + x * kBytesPerPixel, src[x]);
  }

  // This waits for room before queueing, so no more than maxInFlight_ frames are ever on their
  // way.
  WriteReadyFrames(false);
  {
    std::lock_guard lock(mutex_);
    toCompress_.push_back(f.get());
    inFlight_.push_back(std::move(f));
  }
  work_.notify_one();
}

void ApngWriter::Add(const std::vector<std::uint32_t>& pixels, std::uint64_t endMs) {
  // The copy lets Take swap the picture in without touching the caller's vector.
  std::vector<std::uint32_t> copy = pixels;
  Take(copy, endMs);
}

void ApngWriter::Take(std::vector<std::uint32_t>& pixels, std::uint64_t endMs) {
  // Before Open, or after a failure, pictures are ignored.
  if (!file_ || !error_.empty()) return;
  if (pixels.size() != static_cast<std::size_t>(width_) * height_) {
    Fail("a picture of " + std::to_string(pixels.size()) + " pixels in an animation of " + std::to_string(width_) +
         "x" + std::to_string(height_));
    return;
  }
  if (hasPending_) {
    // An equal picture only moves the end; the max keeps an earlier end from shortening the frame.
    if (pixels == pending_) {
      pendingEnd_ = std::max(pendingEnd_, endMs);
      return;
    }
    // For example, ends of 33 and 67 give delays of 33 and 34, which add up to 67.
    SendFrame(pending_, pendingEnd_ - pendingStart_);
    // shown_ now holds the sent picture, and its old buffer goes back to the caller through the
    // swap below.
    std::swap(shown_, pending_);
    pendingStart_ = pendingEnd_;
  }
  std::swap(pending_, pixels);
  // On the first calls the buffer handed back is empty, so it is sized to a full picture for the
  // caller to refill.
  pixels.resize(pending_.size());
  hasPending_ = true;
  // The end is clamped to the start, so the subtraction for the delay never wraps.
  pendingEnd_ = std::max(endMs, pendingStart_);
}

bool ApngWriter::Finish(std::string& error) {
  if (!file_) {
    error = "no animation was started";
    return false;
  }
  if (error_.empty() && !hasPending_) Fail("no picture to record");
  if (error_.empty()) SendFrame(pending_, pendingEnd_ - pendingStart_);
  hasPending_ = false;
  // All frames are drained before the workers stop, so no queued frame is skipped.
  WriteReadyFrames(true);
  StopWorkers();
  WriteChunk("IEND", nullptr, 0);
  if (error_.empty()) {
    std::uint8_t actl[8] = {};
    Put32(actl, frames_);
    // Seeking fails on a pipe or another unseekable output.
    if (std::fseek(file_, actlOffset_, SEEK_SET) != 0) Fail("cannot seek in " + path_ + " (not a regular file?)");
    WriteChunk("acTL", actl, sizeof actl);
  }
  if (std::fclose(file_) != 0) Fail("cannot write " + path_);
  file_ = nullptr;
  if (!error_.empty()) {
    // On any failure the incomplete file is removed.
    std::remove(path_.c_str());
    error = error_;
    return false;
  }
  return true;
}

}  // namespace platform
