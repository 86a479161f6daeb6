// How the animated PNG's row filters and compressors do on the intro's frames: the whole intro is
// run once and every frame the writer would store (the rectangle that changed since the picture
// before) is kept in memory; then each filter and each compressor setting is timed over all of
// them (processor time of this thread) and the compressed bytes are added up. The writer's
// choice (apng_writer.h) comes from this table. Build in Release and run
//   build-release/bench/apng_settings
#include <libdeflate.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "intro/main.h"
#include "platform/frontends/headless/recorder.h"
#include "platform/frontends/headless/runner.h"
#include "platform/vga/render.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Region {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
};

// The intro's frames as the writer stores them: equal consecutive pictures merged, each frame
// the rectangle that changed since the one before.
std::vector<Region> IntroRegions() {
  constexpr int W = platform::kRecordWidth, H = platform::kRecordHeight;
  std::vector<Region> regions;
  std::vector<std::uint32_t> canvas, shown, pending;
  auto store = [&](const std::vector<std::uint32_t>& p) {
    int top = -1, bottom = 0, left = W, right = 0;
    for (int y = 0; y < H; ++y) {
      const std::uint32_t* a = &p[static_cast<std::size_t>(y) * W];
      const std::uint32_t* b = shown.empty() ? nullptr : &shown[static_cast<std::size_t>(y) * W];
      if (b && std::memcmp(a, b, W * sizeof *a) == 0) continue;
      int x0 = 0, x1 = W - 1;
      if (b) {
        while (a[x0] == b[x0]) ++x0;
        while (a[x1] == b[x1]) --x1;
      }
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, x0);
      right = std::max(right, x1);
    }
    shown = p;
    if (top < 0) return;
    Region r{right - left + 1, bottom - top + 1, {}};
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const std::uint32_t px = p[static_cast<std::size_t>(y) * W + x];
        r.rgb.insert(r.rgb.end(), {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                                   static_cast<std::uint8_t>(px)});
      }
    }
    regions.push_back(std::move(r));
  };
  platform::RunOptions o;
  o.entry = IntroMain;
  o.onFrame = [&](const vga::Picture& picture) {
    platform::PlaceOnCanvas(picture, canvas);
    if (!pending.empty() && canvas == pending) return;
    if (!pending.empty()) store(pending);
    pending = canvas;
  };
  platform::RunHeadless(o);
  store(pending);
  return regions;
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// One row under filter `type` into out (filter byte first); the sum of the bytes as signed.
std::uint32_t FilterRow(int type, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(type);
  std::uint32_t cost = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
    const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? Paeth(a, b, c) : 0;
    out[i + 1] = static_cast<std::uint8_t>(cur[i] - predicted);
    cost += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(out[i + 1])));
  }
  return cost;
}

struct Filter {
  const char* name;
  int type;             // 0..4 for every row; -1 adaptive (least sum of each row's five)
  bool upForRepeats;    // a row equal to the one above under Up (all zeros)
};

void FilterRegion(const Region& r, const Filter& f, std::vector<std::uint8_t>& out) {
  const std::size_t n = static_cast<std::size_t>(r.w) * 3;
  out.resize((n + 1) * static_cast<std::size_t>(r.h));
  std::vector<std::uint8_t> zero(n, 0), trial(n + 1);
  for (int y = 0; y < r.h; ++y) {
    const std::uint8_t* cur = r.rgb.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* prev = y > 0 ? cur - n : zero.data();
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * (n + 1);
    if (f.upForRepeats && y > 0 && std::memcmp(cur, prev, n) == 0) {
      FilterRow(2, cur, prev, n, row);
    } else if (f.type >= 0) {
      FilterRow(f.type, cur, prev, n, row);
    } else {
      std::uint32_t best = UINT32_MAX;
      for (int t = 0; t < 5; ++t) {
        const std::uint32_t cost = FilterRow(t, cur, prev, n, trial.data());
        if (cost < best) {
          best = cost;
          std::memcpy(row, trial.data(), n + 1);
        }
      }
    }
  }
}

struct Compressor {
  std::string name;
  std::function<std::size_t(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> compress;
};

std::vector<Compressor> Compressors() {
  std::vector<Compressor> list;
  struct Z {
    int level, strategy;
    const char* name;
  };
  for (const Z z : {Z{1, Z_DEFAULT_STRATEGY, "zlib 1"}, Z{1, Z_RLE, "zlib 1 RLE"}, Z{3, Z_DEFAULT_STRATEGY, "zlib 3"},
                    Z{6, Z_DEFAULT_STRATEGY, "zlib 6"}, Z{6, Z_FILTERED, "zlib 6 filtered"}}) {
    list.push_back({z.name, [z](const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
                      uLongf size = compressBound(static_cast<uLong>(in.size()));
                      out.resize(size);
                      z_stream s{};
                      deflateInit2(&s, z.level, Z_DEFLATED, 15, 8, z.strategy);
                      s.next_in = const_cast<Bytef*>(in.data());
                      s.avail_in = static_cast<uInt>(in.size());
                      s.next_out = out.data();
                      s.avail_out = static_cast<uInt>(size);
                      deflate(&s, Z_FINISH);
                      const std::size_t n = s.total_out;
                      deflateEnd(&s);
                      return n;
                    }});
  }
  for (int level = 1; level <= 7; ++level) {
    list.push_back({"libdeflate " + std::to_string(level),
                    [level](const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
                      static thread_local libdeflate_compressor* c[13] = {};
                      if (!c[level]) c[level] = libdeflate_alloc_compressor(level);
                      out.resize(libdeflate_zlib_compress_bound(c[level], in.size()));
                      return libdeflate_zlib_compress(c[level], in.data(), in.size(), out.data(), out.size());
                    }});
  }
  return list;
}

}  // namespace

int main() {
  const std::vector<Region> regions = IntroRegions();
  std::size_t raw = 0;
  for (const auto& r : regions) raw += r.rgb.size();
  std::printf("the intro: %zu frames stored, %.1f MB of pixels\n", regions.size(), static_cast<double>(raw) / 1e6);
  std::printf("%-26s %-16s %10s %9s %9s\n", "filter", "compressor", "size", "filter", "compress");
  const Filter filters[] = {{"none, Up for repeats", 0, true}, {"none", 0, false},  {"Sub", 1, true},
                            {"Up", 2, false},                  {"Paeth", 4, true},  {"adaptive (least sum)", -1, true}};
  const auto compressors = Compressors();
  // The filtered rows' buffers made (and their pages touched) before any timing.
  std::vector<std::vector<std::uint8_t>> filtered(regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    filtered[i].assign((static_cast<std::size_t>(regions[i].w) * 3 + 1) * static_cast<std::size_t>(regions[i].h), 0);
  }
  std::vector<std::uint8_t> out;
  for (const Filter& f : filters) {
    const double f0 = CpuSeconds();
    for (std::size_t i = 0; i < regions.size(); ++i) FilterRegion(regions[i], f, filtered[i]);
    const double filterSeconds = CpuSeconds() - f0;
    for (const auto& c : compressors) {
      const double c0 = CpuSeconds();
      std::size_t total = 0;
      for (const auto& data : filtered) total += c.compress(data, out);
      std::printf("%-26s %-16s %7.2f MB %7.2f s %7.2f s\n", f.name, c.name.c_str(), static_cast<double>(total) / 1e6,
                  filterSeconds, CpuSeconds() - c0);
      std::fflush(stdout);
    }
  }
}
