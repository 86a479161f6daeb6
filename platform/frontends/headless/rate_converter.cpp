#include "platform/frontends/headless/rate_converter.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <stdexcept>

#include "platform/machine.h"

namespace platform {

namespace {

// Time units are kept as coarse as the two rates allow (at 60 frames a second 1/(70086 R) s
// times 6: an input frame is 10000 units and an output frame 11681).
std::uint64_t CommonUnit(std::uint32_t outputFps) {
  return std::gcd(1000ull * outputFps, kRefreshesPer1000s);
}

// out[i] = (a[i] wa + b[i] wb + c[i] wc + half) * reciprocal >> shift, for every sample. On x86-64
// also built for AVX2, picked when the processor has it: its 8-lane multiplies make this about
// twice as fast as the SSE2 the baseline has.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void Mix3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::uint32_t wa, std::uint32_t wb,
          std::uint32_t wc, std::uint32_t half, std::uint32_t reciprocal, int shift, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t sum = a[i] * wa + b[i] * wb + c[i] * wc + half;
    out[i] = static_cast<std::uint8_t>((std::uint64_t{sum} * reciprocal) >> shift);
  }
}

}  // namespace

RateConverter::RateConverter(RateConversion mode, std::uint32_t outputFps, Emit emit)
    : mode_(mode),
      inputUnits_(1000ull * outputFps / CommonUnit(outputFps)),
      outputUnits_(kRefreshesPer1000s / CommonUnit(outputFps)),
      emit_(std::move(emit)) {
  // Blending mixes at most three input frames into one output frame.
  if (outputUnits_ >= 2 * inputUnits_) throw std::invalid_argument("the video rate is too low to blend frames");
}

void RateConverter::Add(const std::vector<std::uint8_t>& frame) {
  std::uint64_t start = framesIn_ * inputUnits_;
  const std::uint64_t end = start + inputUnits_;
  ++framesIn_;
  if (mode_ == RateConversion::Drop) {
    // Every output frame that starts while this input frame is on screen shows it.
    while (framesOut_ * outputUnits_ < end) {
      emit_(frame);
      ++framesOut_;
    }
    return;
  }
  while (start < end) {
    const std::uint64_t outputEnd = (framesOut_ + 1) * outputUnits_;
    const std::uint64_t overlap = std::min(end, outputEnd) - start;
    shares_.push_back(Share{&frame, static_cast<std::uint32_t>(overlap)});
    covered_ += overlap;
    start += overlap;
    if (start == outputEnd) EmitBlend();
  }
  // The frame goes on into the next output frame: a copy of it stays, in a buffer that no
  // other share uses.
  for (Share& share : shares_) {
    if (share.frame != &frame) continue;
    for (auto& buffer : held_) {
      const bool used = std::any_of(shares_.begin(), shares_.end(), [&](const Share& p) { return p.frame == &buffer; });
      if (used) continue;
      buffer = frame;
      share.frame = &buffer;
      break;
    }
  }
}

// Each output sample is (sum + covered/2) / covered, sum being the samples weighted by their
// shares, the weighted mean rounded to the nearest. Dividing every sample costs more than the
// rest of the conversion, so the division is a multiply by a rounded-up reciprocal and a
// shift: for dividends below 2^25 and a divisor d below 2^l, shifting by 25 + l makes the
// reciprocal's excess (less than d / 2^(25+l)) too small to reach the next whole number, so
// the quotient is exact; the reciprocal stays below 2^27, so the product is one 32 by 32 bit
// multiply.
void RateConverter::EmitBlend() {
  if (shares_.size() == 1) {
    emit_(*shares_[0].frame);  // shown all through the output frame: as it is
  } else {
    constexpr int kDividendBits = 25;
    static_assert(255 * kRefreshesPer1000s + kRefreshesPer1000s / 2 < (std::uint64_t{1} << kDividendBits),
                  "a sum of samples weighted by up to one output frame fits the exact division");
    const auto half = static_cast<std::uint32_t>(covered_ / 2);
    const int shift = kDividendBits + std::bit_width(covered_);
    const auto reciprocal = static_cast<std::uint32_t>(((std::uint64_t{1} << shift) + covered_ - 1) / covered_);
    const std::size_t n = shares_[0].frame->size();
    out_.resize(n);
    std::uint8_t* out = out_.data();
    const std::uint8_t* a = shares_[0].frame->data();
    const std::uint8_t* b = shares_[1].frame->data();
    const std::uint8_t* c = shares_.size() > 2 ? shares_[2].frame->data() : a;
    const std::uint32_t wa = shares_[0].weight, wb = shares_[1].weight, wc = shares_.size() > 2 ? shares_[2].weight : 0;
    Mix3(a, b, c, wa, wb, wc, half, reciprocal, shift, out, n);
    emit_(out_);
  }
  shares_.clear();
  covered_ = 0;
  ++framesOut_;
}

void RateConverter::Finish() {
  if (mode_ == RateConversion::Blend && !shares_.empty()) EmitBlend();
}

std::uint64_t ConvertedFrameCount(std::uint64_t framesIn, std::uint32_t outputFps) {
  const std::uint64_t in = framesIn * 1000ull * outputFps;
  return (in + kRefreshesPer1000s - 1) / kRefreshesPer1000s;
}

}  // namespace platform
