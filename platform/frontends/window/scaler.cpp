#include "platform/frontends/window/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform {

std::optional<ScaleMode> ParseScaleMode(std::string_view value) {
  if (value == "sharp") return ScaleMode::Sharp;
  if (value == "integer") return ScaleMode::Integer;
  return std::nullopt;
}

namespace {

PixelRect FourByThree(int w, int h) {
  PixelRect r{0, 0, w, h};
  if (w * 3 > h * 4) {
    r.w = h * 4 / 3;
    r.x = (w - r.w) / 2;
  } else {
    r.h = w * 3 / 4;
    r.y = (h - r.h) / 2;
  }
  return r;
}

// How far a shape w x h is from 4:3, as the size of the logarithm of their ratio.
double AspectError(double w, double h) { return std::fabs(std::log(w / h * 3.0 / 4.0)); }

}  // namespace

PixelRect PictureRect(ScaleMode mode, int srcW, int srcH, int outW, int outH) {
  if (srcW <= 0 || srcH <= 0 || outW <= 0 || outH <= 0) return {};
  // A window smaller than the picture shows all of it the sharp way, in integer mode too.
  if (mode == ScaleMode::Sharp || outW < srcW || outH < srcH) return FourByThree(outW, outH);
  // Within 10 % of 4:3 a shape counts as 4:3; between shapes equally near, the larger wins.
  const double nearEnough = std::log(1.1);
  int bestX = 0, bestY = 0;
  double bestScore = 0;
  for (int fy = 1; fy <= outH / srcH; ++fy) {
    for (int fx = 1; fx <= outW / srcW; ++fx) {
      const double score = std::max(AspectError(double(fx) * srcW, double(fy) * srcH), nearEnough);
      if (bestX == 0 || score < bestScore || (score == bestScore && fx * fy > bestX * bestY)) {
        bestX = fx;
        bestY = fy;
        bestScore = score;
      }
    }
  }
  const int w = bestX * srcW, h = bestY * srcH;
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

void DefaultWindowSize(int maxW, int maxH, int& w, int& h) {
  const int k = std::min(maxW / 720, maxH / 540);
  if (k >= 1) {
    w = 720 * k;
    h = 540 * k;
    return;
  }
  const PixelRect r = FourByThree(std::max(maxW, 4), std::max(maxH, 3));
  w = r.w;
  h = r.h;
}

void Scaler::Axis::Build(int src, int dst) {
  first.assign(static_cast<std::size_t>(dst), 0);
  count.assign(static_cast<std::size_t>(dst), 0);
  offset.assign(static_cast<std::size_t>(dst), 0);
  weights.clear();
  // Output pixel i covers [i * src, (i + 1) * src) in units of 1/dst of a picture pixel.
  const std::int64_t n = src, big = dst;
  std::vector<std::int64_t> overlap;
  std::vector<int> order;
  for (int i = 0; i < dst; ++i) {
    const std::int64_t lo = i * n, hi = (i + 1) * n;
    const int s0 = static_cast<int>(lo / big), s1 = static_cast<int>((hi - 1) / big);
    overlap.clear();
    for (int s = s0; s <= s1; ++s) overlap.push_back(std::min(hi, (s + 1) * big) - std::max(lo, s * big));
    // Weights out of 256 in proportion to the overlaps, rounded so that they add up to 256
    // exactly (the largest remainders round up).
    std::vector<std::uint16_t> w(overlap.size());
    int sum = 0;
    for (std::size_t k = 0; k < overlap.size(); ++k) {
      w[k] = static_cast<std::uint16_t>(overlap[k] * 256 / n);
      sum += w[k];
    }
    order.resize(overlap.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return overlap[a] * 256 % n > overlap[b] * 256 % n; });
    for (std::size_t k = 0; sum < 256; ++k, ++sum) ++w[static_cast<std::size_t>(order[k % order.size()])];
    // A sliver too thin to weigh anything is no tap at all: the pixel stays pure.
    std::size_t from = 0, to = w.size();
    while (from + 1 < to && w[from] == 0) ++from;
    while (to - 1 > from && w[to - 1] == 0) --to;
    first[static_cast<std::size_t>(i)] = s0 + static_cast<int>(from);
    count[static_cast<std::size_t>(i)] = static_cast<int>(to - from);
    offset[static_cast<std::size_t>(i)] = static_cast<int>(weights.size());
    weights.insert(weights.end(), w.begin() + static_cast<std::ptrdiff_t>(from), w.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

void Scaler::Configure(int srcW, int srcH, int dstW, int dstH) {
  srcW_ = srcW;
  srcH_ = srcH;
  dstW_ = dstW;
  dstH_ = dstH;
  columns_.Build(srcW, dstW);
  rows_.Build(srcH, dstH);
  twoTapColumns_ = std::all_of(columns_.count.begin(), columns_.count.end(), [](int c) { return c <= 2; });
  columnA_.assign(static_cast<std::size_t>(dstW), 0);
  columnB_.assign(static_cast<std::size_t>(dstW), 0);
  columnWeightB_.assign(static_cast<std::size_t>(dstW), 0);
  for (std::size_t x = 0; x < static_cast<std::size_t>(dstW) && twoTapColumns_; ++x) {
    const int first = columns_.first[x];
    const bool two = columns_.count[x] == 2;
    columnA_[x] = first;
    columnB_[x] = two ? first + 1 : first;
    columnWeightB_[x] = two ? columns_.weights[static_cast<std::size_t>(columns_.offset[x]) + 1] : 0;
  }
  // Blocks of 8 output columns whose picture columns lie within 8 of the block's first one
  // (always so when enlarging): their pixels come from two 8-pixel loads shuffled into place.
  blockBase_.assign(static_cast<std::size_t>(dstW / 8), -1);
  columnInBlock_.assign(static_cast<std::size_t>(dstW), 0);
  for (std::size_t k = 0; k < blockBase_.size() && twoTapColumns_; ++k) {
    const int a0 = columnA_[k * 8];
    if (columnA_[k * 8 + 7] - a0 > 7 || a0 + 8 > srcW - 1) continue;
    blockBase_[k] = a0;
    for (std::size_t x = k * 8; x < k * 8 + 8; ++x) columnInBlock_[x] = columnA_[x] - a0;
  }
  // Unpacking bytes to 16 bits takes pixels 0, 1, 4, 5 of a block into the low half and 2, 3,
  // 6, 7 into the high half, four channel bytes each.
  blockWeights16_.assign(static_cast<std::size_t>(dstW / 8) * 32, 0);
  for (std::size_t k = 0; k < blockBase_.size(); ++k) {
    static constexpr int kLow[4] = {0, 1, 4, 5}, kHigh[4] = {2, 3, 6, 7};
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 4; ++c) {
        blockWeights16_[k * 32 + static_cast<std::size_t>(i * 4 + c)] =
            static_cast<std::uint16_t>(columnWeightB_[k * 8 + static_cast<std::size_t>(kLow[i])]);
        blockWeights16_[k * 32 + 16 + static_cast<std::size_t>(i * 4 + c)] =
            static_cast<std::uint16_t>(columnWeightB_[k * 8 + static_cast<std::size_t>(kHigh[i])]);
      }
    }
  }
  scaled_.assign(static_cast<std::size_t>(srcH) * static_cast<std::size_t>(dstW), 0);
  scaledRow_.assign(static_cast<std::size_t>(srcH), nullptr);
  scaledStamp_.assign(static_cast<std::size_t>(srcH), 0);
  stamp_ = 0;
}

namespace {

// Built twice on x86-64: for AVX2 (wider vectors, chosen at run time where the CPU has them) and
// for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VGA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VGA_VECTOR_CLONES
#endif

// One output pixel of a row scaled across: a mix of two picture pixels (the same one twice for
// a pixel wholly inside one), red and blue, and green, each weighed in one multiplication: the
// channels sit 8 bits apart from their neighbours, room enough for a weight of up to 256.
inline std::uint32_t Mix(std::uint32_t p, std::uint32_t q, std::uint32_t wq) {
  const std::uint32_t wp = 256 - wq;
  const std::uint32_t rb = ((p & 0xFF00FF) * wp + (q & 0xFF00FF) * wq + 0x800080) >> 8;
  const std::uint32_t g = ((p & 0x00FF00) * wp + (q & 0x00FF00) * wq + 0x008000) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VGA_SCALE_AVX2 1
// With AVX2, 8 output pixels at a time: the picture pixels of a block are two loads (from the
// block's first picture column and the one after) put in place by a lane shuffle, then mixed
// channel by channel in 16-bit lanes, with each pixel's weight repeated for its four bytes in
// the order the byte unpacking leaves them (weights16: 32 a block).
__attribute__((target("avx2"))) void ScaleAcrossAvx2(const std::uint32_t* in, const std::int32_t* blockBase,
                                                     const std::int32_t* inBlock, const std::uint16_t* weights16,
                                                     const std::int32_t* a, const std::int32_t* b,
                                                     const std::uint32_t* wb, std::uint32_t* out, int n) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128), whole = _mm256_set1_epi16(256);
  int x = 0;
  for (int k = 0; x + 8 <= n; ++k, x += 8) {
    if (blockBase[k] < 0) {
      for (int i = x; i < x + 8; ++i) out[i] = Mix(in[a[i]], in[b[i]], wb[i]);
      continue;
    }
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inBlock + x));
    const __m256i p = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + blockBase[k])), at);
    const __m256i q = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + blockBase[k] + 1)), at);
    const __m256i wqLo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights16 + 4 * x));
    const __m256i wqHi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights16 + 4 * x + 16));
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), _mm256_sub_epi16(whole, wqLo)),
                                          _mm256_mullo_epi16(_mm256_unpacklo_epi8(q, zero), wqLo)),
                         half),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), _mm256_sub_epi16(whole, wqHi)),
                                          _mm256_mullo_epi16(_mm256_unpackhi_epi8(q, zero), wqHi)),
                         half),
        8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) out[x] = Mix(in[a[x]], in[b[x]], wb[x]);
}
#endif

// out = (a * wa + b * wb) / 256, byte by byte: two rows mixed with the same weights throughout.
VGA_VECTOR_CLONES
void MixRows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint32_t wa, std::uint32_t wb,
             std::uint8_t* __restrict out, std::size_t n) {
  const auto ua = static_cast<std::uint16_t>(wa), ub = static_cast<std::uint16_t>(wb);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * ua + b[i] * ub + 128) >> 8);
  }
}

}  // namespace

const std::uint32_t* Scaler::ScaledRow(const vga::Picture& p, int row, std::uint32_t* into) {
  const auto r = static_cast<std::size_t>(row);
  if (scaledStamp_[r] == stamp_) return scaledRow_[r];
  scaledStamp_[r] = stamp_;
  const std::uint32_t* in = p.pixels.data() + r * static_cast<std::size_t>(srcW_);
  // Rows that repeat the one above (the 256-colour mode shows each line twice) are scaled once.
  if (row > 0 && scaledStamp_[r - 1] == stamp_ && std::memcmp(in, in - srcW_, static_cast<std::size_t>(srcW_) * 4) == 0) {
    return scaledRow_[r] = scaledRow_[r - 1];
  }
  std::uint32_t* out = into ? into : scaled_.data() + r * static_cast<std::size_t>(dstW_);
  const int* first = columns_.first.data();
  const int* count = columns_.count.data();
  const int* offset = columns_.offset.data();
  const std::uint16_t* weights = columns_.weights.data();
  if (twoTapColumns_) {
#if VGA_SCALE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
      ScaleAcrossAvx2(in, blockBase_.data(), columnInBlock_.data(), blockWeights16_.data(), columnA_.data(),
                      columnB_.data(), columnWeightB_.data(), out, dstW_);
      return scaledRow_[r] = out;
    }
#endif
    for (int x = 0; x < dstW_; ++x) out[x] = Mix(in[columnA_[x]], in[columnB_[x]], columnWeightB_[x]);
  } else {
    for (int x = 0; x < dstW_; ++x) {
      const std::uint16_t* w = weights + offset[x];
      std::uint32_t rb = 0x800080, g = 0x008000;
      for (int k = 0; k < count[x]; ++k) {
        const std::uint32_t v = in[first[x] + k];
        rb += (v & 0xFF00FF) * w[k];
        g += (v & 0x00FF00) * w[k];
      }
      out[x] = ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0x00FF00);
    }
  }
  return scaledRow_[r] = out;
}

std::pair<int, int> Scaler::Draw(const vga::Picture& p, int first, int last, std::uint32_t* out,
                                 std::ptrdiff_t pitch) {
  std::pair<int, int> drawn{dstH_, -1};
  if (p.width != srcW_ || p.height != srcH_ || dstW_ <= 0 || dstH_ <= 0) return drawn;
  first = std::max(first, 0);
  last = std::min(last, srcH_ - 1);
  if (first > last) return drawn;
  if (++stamp_ == 0) {
    std::fill(scaledStamp_.begin(), scaledStamp_.end(), 0);
    stamp_ = 1;
  }
  const std::size_t bytes = static_cast<std::size_t>(dstW_) * 4;
  auto* base = reinterpret_cast<std::uint8_t*>(out);
  std::vector<std::uint32_t> sum;
  for (int y = 0; y < dstH_; ++y) {
    const int r0 = rows_.first[static_cast<std::size_t>(y)], n = rows_.count[static_cast<std::size_t>(y)];
    if (r0 > last || r0 + n - 1 < first) continue;
    auto* row = base + static_cast<std::ptrdiff_t>(y) * pitch;
    const std::uint16_t* w = rows_.weights.data() + rows_.offset[static_cast<std::size_t>(y)];
    if (n == 1) {
      // The first output row of a picture row gets it scaled straight in; rows repeating it
      // are copies.
      auto* target = reinterpret_cast<std::uint32_t*>(row);
      const std::uint32_t* scaled = ScaledRow(p, r0, target);
      if (scaled != target) std::memcpy(row, scaled, bytes);
    } else if (n == 2) {
      const std::uint32_t* a = ScaledRow(p, r0);
      const std::uint32_t* b = ScaledRow(p, r0 + 1);
      if (a == b) {
        std::memcpy(row, a, bytes);
      } else {
        MixRows(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b), w[0], w[1], row,
                bytes);
      }
    } else {
      sum.assign(bytes, 128);
      for (int k = 0; k < n; ++k) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(ScaledRow(p, r0 + k));
        for (std::size_t i = 0; i < bytes; ++i) sum[i] += src[i] * std::uint32_t{w[k]};
      }
      for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(sum[i] >> 8);
    }
    drawn.first = std::min(drawn.first, y);
    drawn.second = y;
  }
  return drawn;
}

}  // namespace platform
