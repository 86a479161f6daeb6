// A progress line for a recording on a terminal: how many frames are recorded, of how many when
// the run's length is known, how much video that is, and how long the rest should take.
//
// Nothing shows for the first second, so a short recording prints nothing at all; then the line
// is rewritten in place a few times a second, and cleared when the recording ends. It is meant
// for a terminal only: the caller passes no stream when standard error is not one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class RecordProgress {
 public:
  // Seconds from any fixed start.
  using Clock = std::function<double()>;
  static constexpr double kQuietSeconds = 1.0;   // nothing shows before this
  static constexpr double kEverySeconds = 0.25;  // between two showings

  // `out` null: silent. `totalFrames`: the run's length in frames, when known.
  RecordProgress(std::FILE* out, std::optional<std::uint64_t> totalFrames, Clock clock = SteadySeconds);

  // One more frame recorded.
  void Frame();
  // The recording ended: clears the line if one was shown.
  void Done();

  // The text of the line after `frames` frames and `elapsed` seconds.
  static std::string Line(std::uint64_t frames, std::optional<std::uint64_t> totalFrames, double elapsed);
  static double SteadySeconds();

 private:
  std::FILE* out_;
  std::optional<std::uint64_t> total_;
  Clock clock_;
  double start_ = 0, next_ = 0;
  std::uint64_t frames_ = 0;
  bool shown_ = false;
};

}  // namespace platform
