#include "platform/frontends/headless/rate_converter.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform {

RateConverter::RateConverter(RateConversion mode, std::uint32_t outputFps, Emit emit)
    : mode_(mode), inputUnits_(1000ull * outputFps), outputUnits_(kRefreshesPer1000s), emit_(std::move(emit)) {}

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
  if (sum_.size() != frame.size()) {
    sum_.assign(frame.size(), 0);
    out_.resize(frame.size());
  }
  while (start < end) {
    const std::uint64_t outputEnd = (framesOut_ + 1) * outputUnits_;
    const std::uint64_t overlap = std::min(end, outputEnd) - start;
    const auto weight = static_cast<std::uint32_t>(overlap);
    for (std::size_t i = 0; i < frame.size(); ++i) sum_[i] += frame[i] * weight;
    covered_ += overlap;
    start += overlap;
    if (start == outputEnd) EmitBlend();
  }
}

void RateConverter::EmitBlend() {
  for (std::size_t i = 0; i < sum_.size(); ++i) {
    out_[i] = static_cast<std::uint8_t>((sum_[i] + covered_ / 2) / covered_);
  }
  emit_(out_);
  std::fill(sum_.begin(), sum_.end(), 0u);
  covered_ = 0;
  ++framesOut_;
}

void RateConverter::Finish() {
  if (mode_ == RateConversion::Blend && covered_ > 0) EmitBlend();
}

std::uint64_t ConvertedFrameCount(std::uint64_t framesIn, std::uint32_t outputFps) {
  const std::uint64_t in = framesIn * 1000ull * outputFps;
  return (in + kRefreshesPer1000s - 1) / kRefreshesPer1000s;
}

}  // namespace platform
