// Turns frames at the adapter's refresh rate (70.086 Hz) into frames at a steady video rate.
//
// Input frame k is on screen from k/70.086 s to (k+1)/70.086 s; output frame j stands for the
// time from j/R to (j+1)/R at the output rate R. Times are counted exactly, in units of
// 1/(70086 R) s: an input frame lasts 1000 R units and an output frame 70086. A run of N input
// frames gives ceil(N R / 70.086) output frames, the last one standing for the end of the run.
//   Drop   each output frame is the input frame on screen when it starts (some input frames
//          are never shown; at 60 frames a second, one in about seven).
//   Blend  each output frame is the average of the input frames on screen during it, each
//          weighted by how long it was shown then (what a camera with an open shutter sees).
//          An output frame lasts less than two input frames at most, so it mixes at most three
//          of them (one alone is passed on as it is); the converter keeps copies of the input
//          frames of the output frame not yet complete.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

enum class RateConversion { Drop, Blend };

class RateConverter {
 public:
  using Emit = std::function<void(const std::vector<std::uint8_t>&)>;

  // `emit` receives each output frame as soon as it is complete. `outputFps` above 35 (an
  // output frame shorter than two input frames).
  RateConverter(RateConversion mode, std::uint32_t outputFps, Emit emit);

  // The next input frame: any number of bytes (every frame the same length), each a sample
  // that blending averages on its own.
  void Add(const std::vector<std::uint8_t>& frame);
  // Emits the last output frame if the run ended part way through it.
  void Finish();

  std::uint64_t FramesOut() const { return framesOut_; }

 private:
  // An input frame's share of the output frame being built.
  struct Share {
    const std::vector<std::uint8_t>* frame;
    std::uint32_t weight;
  };
  void EmitBlend();

  RateConversion mode_;
  std::uint64_t inputUnits_;   // one input frame
  std::uint64_t outputUnits_;  // one output frame
  Emit emit_;
  std::uint64_t framesIn_ = 0;
  std::uint64_t framesOut_ = 0;
  // Blend: the shares of the output frame being built, how much of it they cover, the copies of
  // input frames that they refer to between two calls of Add.
  std::vector<Share> shares_;
  std::uint64_t covered_ = 0;
  std::array<std::vector<std::uint8_t>, 3> held_;
  std::vector<std::uint8_t> out_;
};

// How many output frames a run of `framesIn` input frames gives at `outputFps`.
std::uint64_t ConvertedFrameCount(std::uint64_t framesIn, std::uint32_t outputFps);

}  // namespace platform
