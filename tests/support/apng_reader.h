// Reads an animated PNG as the tests need it: every chunk's CRC and the sequence numbers
// checked, each frame inflated and unfiltered and drawn onto the canvas, and the canvas handed
// to a callback after every frame. 8-bit RGB only (what vgarun writes); frames that ask to be
// disposed or blended some other way than "leave it" and "replace" are reported as errors, since
// vgarun never writes them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ApngFrameInfo {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::uint16_t delayNum = 0, delayDen = 0;
  std::uint8_t dispose = 0, blend = 0;
};

struct ApngInfo {
  std::uint32_t width = 0, height = 0;
  std::uint32_t numFrames = 0, numPlays = 0;  // as acTL says
  std::uint32_t framesRead = 0;               // fcTL chunks found and decoded
  bool hasPhys = false;                       // a pHYs chunk before the image data: pixels
  std::uint32_t physX = 0, physY = 0;         // per unit across and down
  std::uint8_t physUnit = 0;                  // 0 unknown, 1 metre
  std::string error;                          // empty when the file read cleanly
};

namespace apng_detail {

inline std::uint32_t Get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Inflates `data` and undoes the row filters of a w x h RGB image; false when it does not fit.
inline bool DecodeImage(const std::vector<unsigned char>& data, std::uint32_t w, std::uint32_t h,
                        std::vector<std::uint32_t>& pixels) {
  const std::size_t stride = std::size_t{w} * 3;
  std::vector<unsigned char> raw((stride + 1) * h);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK || size != raw.size()) {
    return false;
  }
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  pixels.resize(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    const unsigned char* row = raw.data() + y * (stride + 1);
    const int type = row[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      int predicted = 0;
      switch (type) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: return false;
      }
      cur[i] = static_cast<unsigned char>(row[i + 1] + predicted);
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      pixels[std::size_t{y} * w + x] = (std::uint32_t{cur[x * 3]} << 16) | (std::uint32_t{cur[x * 3 + 1]} << 8) | cur[x * 3 + 2];
    }
    std::swap(prev, cur);
  }
  return true;
}

}  // namespace apng_detail

// `onFrame` sees each frame's control data and the whole canvas (0x00RRGGBB, rows from the top)
// after the frame was drawn.
inline ApngInfo ReadApng(const std::string& file,
                         const std::function<void(const ApngFrameInfo&, const std::vector<std::uint32_t>&)>& onFrame) {
  using apng_detail::Get32;
  ApngInfo info;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(bytes, kSignature, 8) != 0) {
    info.error = "no PNG signature";
    return info;
  }
  std::vector<std::uint32_t> canvas, region;
  std::vector<unsigned char> data;
  ApngFrameInfo frame;
  bool inFrame = false, seenIend = false;
  std::uint32_t nextSequence = 0;
  auto finishFrame = [&]() -> bool {
    if (!inFrame) return true;
    inFrame = false;
    if (!apng_detail::DecodeImage(data, frame.width, frame.height, region)) {
      info.error = "frame " + std::to_string(info.framesRead) + ": image data does not decode to its size";
      return false;
    }
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      std::memcpy(canvas.data() + std::size_t{frame.y + y} * info.width + frame.x,
                  region.data() + std::size_t{y} * frame.width, frame.width * sizeof(std::uint32_t));
    }
    ++info.framesRead;
    onFrame(frame, canvas);
    return true;
  };
  std::size_t at = 8;
  while (at + 12 <= file.size() && !seenIend) {
    const std::uint32_t length = Get32(bytes + at);
    if (at + 12 + length > file.size()) {
      info.error = "chunk runs past the end of the file";
      return info;
    }
    const std::string type(file.data() + at + 4, 4);
    const unsigned char* body = bytes + at + 8;
    const uLong crc = crc32(crc32(0, bytes + at + 4, 4), body, length);
    if (crc != Get32(body + length)) {
      info.error = type + " chunk has a wrong CRC";
      return info;
    }
    at += 12 + length;
    if (type == "IHDR") {
      info.width = Get32(body);
      info.height = Get32(body + 4);
      if (length != 13 || body[8] != 8 || body[9] != 2 || body[12] != 0) {
        info.error = "not an 8-bit RGB image without interlacing";
        return info;
      }
      canvas.assign(std::size_t{info.width} * info.height, 0);
    } else if (type == "pHYs") {
      if (length != 9 || inFrame || info.framesRead != 0) {
        info.error = "a pHYs chunk of the wrong size or after the image data";
        return info;
      }
      info.hasPhys = true;
      info.physX = Get32(body);
      info.physY = Get32(body + 4);
      info.physUnit = body[8];
    } else if (type == "acTL") {
      info.numFrames = Get32(body);
      info.numPlays = Get32(body + 4);
    } else if (type == "fcTL" || type == "fdAT") {
      if (Get32(body) != nextSequence++) {
        info.error = type + " out of sequence";
        return info;
      }
      if (type == "fcTL") {
        if (!finishFrame()) return info;
        frame.width = Get32(body + 4);
        frame.height = Get32(body + 8);
        frame.x = Get32(body + 12);
        frame.y = Get32(body + 16);
        frame.delayNum = static_cast<std::uint16_t>((body[20] << 8) | body[21]);
        frame.delayDen = static_cast<std::uint16_t>((body[22] << 8) | body[23]);
        frame.dispose = body[24];
        frame.blend = body[25];
        if (frame.width == 0 || frame.height == 0 || frame.x + frame.width > info.width ||
            frame.y + frame.height > info.height) {
          info.error = "frame " + std::to_string(info.framesRead) + " lies outside the canvas";
          return info;
        }
        if (frame.dispose != 0 || frame.blend != 0) {
          info.error = "frame " + std::to_string(info.framesRead) + " wants another dispose or blend operation";
          return info;
        }
        inFrame = true;
        data.clear();
      } else {
        data.insert(data.end(), body + 4, body + length);
      }
    } else if (type == "IDAT") {
      if (!inFrame || info.framesRead != 0) {
        info.error = "IDAT that is not the first frame";
        return info;
      }
      data.insert(data.end(), body, body + length);
    } else if (type == "IEND") {
      if (!finishFrame()) return info;
      seenIend = true;
    }
  }
  if (!seenIend) info.error = "no IEND chunk";
  return info;
}

}  // namespace testing_support
