#include "platform/frontends/headless/apng_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kChunkData = 1 << 16;  // compressed bytes per IDAT or fdAT chunk
constexpr int kBytesPerPixel = 3;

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

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The row filtered with PNG filter `Type` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into `out`
// (filter byte first); returns the sum of the filtered bytes taken as signed, the usual
// measure of how well a row will compress.
template <int Type>
std::uint32_t FilterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(Type);
  std::uint32_t cost = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
    const int b = prev[i];
    int predicted = 0;
    if constexpr (Type == 1) predicted = a;
    if constexpr (Type == 2) predicted = b;
    if constexpr (Type == 3) predicted = (a + b) / 2;
    if constexpr (Type == 4) predicted = Paeth(a, b, i >= kBytesPerPixel ? prev[i - kBytesPerPixel] : 0);
    const auto v = static_cast<std::uint8_t>(cur[i] - predicted);
    out[i + 1] = v;
    cost += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(v)));
  }
  return cost;
}

using FilterFn = std::uint32_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);
constexpr FilterFn kFilters[5] = {FilterRow<0>, FilterRow<1>, FilterRow<2>, FilterRow<3>, FilterRow<4>};

}  // namespace

ApngWriter::~ApngWriter() {
  if (zReady_) deflateEnd(&z_);
  if (file_) std::fclose(file_);
}

void ApngWriter::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

void ApngWriter::WriteChunk(const char* type, const std::uint8_t* data, std::size_t size) {
  if (!error_.empty()) return;
  std::uint8_t head[8];
  Put32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::uint8_t tail[4];
  Put32(tail, static_cast<std::uint32_t>(crc));
  if (std::fwrite(head, 1, 8, file_) != 8 || (size > 0 && std::fwrite(data, 1, size, file_) != size) ||
      std::fwrite(tail, 1, 4, file_) != 4) {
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
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot write " + path;
    return false;
  }
  if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    error = "cannot start the compressor";
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path.c_str());
    return false;
  }
  zReady_ = true;
  zOut_.resize(kChunkData);

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(kSignature, 1, 8, file_) != 8) Fail("cannot write " + path_);
  std::uint8_t ihdr[13] = {};
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = 2;  // RGB
  WriteChunk("IHDR", ihdr, sizeof ihdr);
  actlOffset_ = std::ftell(file_);
  std::uint8_t actl[8] = {};  // frame count filled in by Finish; 0 plays = loop forever
  WriteChunk("acTL", actl, sizeof actl);
  if (!error_.empty()) {
    error = error_;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path.c_str());
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
  rowPrev_.resize(rowBytes);
  rowCur_.resize(rowBytes);
  filtered_.resize(5 * (rowBytes + 1));
  return true;
}

ApngWriter::Rect ApngWriter::ChangedRect(const std::vector<std::uint32_t>& pixels) const {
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
  if (top < 0) return Rect{0, 0, 0, 0};
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

void ApngWriter::WriteFrameControl(const Rect& r, std::uint16_t delayMs) {
  std::uint8_t fctl[26] = {};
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

// The compressed bytes gathered so far as one IDAT (the first frame) or fdAT chunk.
void ApngWriter::FlushImageData() {
  const std::size_t used = kChunkData - z_.avail_out;
  if (used == 0) return;
  if (firstFrame_) {
    WriteChunk("IDAT", zOut_.data(), used);
  } else {
    std::vector<std::uint8_t> data(used + 4);
    Put32(data.data(), sequence_++);
    std::memcpy(data.data() + 4, zOut_.data(), used);
    WriteChunk("fdAT", data.data(), data.size());
  }
  z_.next_out = zOut_.data();
  z_.avail_out = static_cast<uInt>(kChunkData);
}

void ApngWriter::WriteImageData(const std::vector<std::uint32_t>& pixels, const Rect& r) {
  if (!error_.empty()) return;
  deflateReset(&z_);
  z_.next_out = zOut_.data();
  z_.avail_out = static_cast<uInt>(kChunkData);
  const std::size_t n = static_cast<std::size_t>(r.w) * kBytesPerPixel;
  std::fill(rowPrev_.begin(), rowPrev_.begin() + static_cast<long>(n), std::uint8_t{0});
  for (int y = 0; y <= r.h; ++y) {
    const bool finish = y == r.h;
    std::uint8_t* best = nullptr;
    if (!finish) {
      const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(r.y + y) * width_ + r.x;
      for (int x = 0; x < r.w; ++x) {
        rowCur_[x * 3 + 0] = static_cast<std::uint8_t>(src[x] >> 16);
        rowCur_[x * 3 + 1] = static_cast<std::uint8_t>(src[x] >> 8);
        rowCur_[x * 3 + 2] = static_cast<std::uint8_t>(src[x]);
      }
      if (y > 0 && std::memcmp(rowCur_.data(), rowPrev_.data(), n) == 0) {
        // A repeated row (every line of the 256-colour mode comes twice) is all zeros under Up.
        best = filtered_.data() + 2 * (n + 1);
        best[0] = 2;
        std::fill(best + 1, best + 1 + n, std::uint8_t{0});
      } else {
        std::uint32_t bestCost = UINT32_MAX;
        for (int type = 0; type < 5; ++type) {
          std::uint8_t* out = filtered_.data() + static_cast<std::size_t>(type) * (n + 1);
          const std::uint32_t cost = kFilters[type](rowCur_.data(), rowPrev_.data(), n, out);
          if (cost < bestCost) {
            bestCost = cost;
            best = out;
          }
        }
      }
      std::swap(rowPrev_, rowCur_);
      z_.next_in = best;
      z_.avail_in = static_cast<uInt>(n + 1);
    } else {
      z_.next_in = nullptr;
      z_.avail_in = 0;
    }
    // Compress this row; whenever the output fills, it becomes a chunk.
    for (;;) {
      const int rc = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        Fail("compression failed");
        return;
      }
      if (z_.avail_out == 0) {
        FlushImageData();
        continue;
      }
      if (finish ? rc == Z_STREAM_END : z_.avail_in == 0) break;
    }
  }
  FlushImageData();
}

void ApngWriter::WriteFrame(const std::vector<std::uint32_t>& pixels, std::uint64_t delayMs) {
  Rect r = firstFrame_ ? Rect{0, 0, width_, height_} : ChangedRect(pixels);
  if (r.w == 0) r = Rect{0, 0, 1, 1};
  const Rect still{0, 0, 1, 1};
  bool first = true;
  do {
    const auto d = static_cast<std::uint16_t>(std::min<std::uint64_t>(delayMs, kMaxDelay));
    WriteFrameControl(first ? r : still, d);
    WriteImageData(pixels, first ? r : still);
    firstFrame_ = false;
    first = false;
    ++frames_;
    delayMs -= d;
  } while (delayMs > 0 && error_.empty());
  shown_ = pixels;
}

void ApngWriter::Add(const std::vector<std::uint32_t>& pixels, std::uint64_t endMs) {
  if (!file_ || !error_.empty()) return;
  if (pixels.size() != static_cast<std::size_t>(width_) * height_) {
    Fail("a picture of " + std::to_string(pixels.size()) + " pixels in an animation of " + std::to_string(width_) +
         "x" + std::to_string(height_));
    return;
  }
  if (hasPending_) {
    if (pixels == pending_) {
      pendingEnd_ = std::max(pendingEnd_, endMs);
      return;
    }
    WriteFrame(pending_, pendingEnd_ - pendingStart_);
    pendingStart_ = pendingEnd_;
  }
  pending_ = pixels;
  hasPending_ = true;
  pendingEnd_ = std::max(endMs, pendingStart_);
}

bool ApngWriter::Finish(std::string& error) {
  if (!file_) {
    error = "no animation was started";
    return false;
  }
  if (error_.empty() && !hasPending_) Fail("no picture to record");
  if (error_.empty()) WriteFrame(pending_, pendingEnd_ - pendingStart_);
  hasPending_ = false;
  WriteChunk("IEND", nullptr, 0);
  if (error_.empty()) {
    std::uint8_t actl[8] = {};
    Put32(actl, frames_);
    if (std::fseek(file_, actlOffset_, SEEK_SET) != 0) Fail("cannot seek in " + path_ + " (not a regular file?)");
    WriteChunk("acTL", actl, sizeof actl);
  }
  if (std::fclose(file_) != 0) Fail("cannot write " + path_);
  file_ = nullptr;
  if (!error_.empty()) {
    std::remove(path_.c_str());
    error = error_;
    return false;
  }
  return true;
}

}  // namespace platform
