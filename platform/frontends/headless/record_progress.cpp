/*
 * Counts recorded frames and, on a clock the caller can replace, rewrites one terminal line with
 * the count, the video length and the time left. Frame counts every call even when silent;
 * printing starts kQuietSeconds after construction and repeats at most every kEverySeconds; Done
 * erases only a line that was shown.
 */
#include "platform/frontends/headless/record_progress.h"

#include <chrono>

#include "platform/machine.h"

namespace platform {

namespace {

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

}  // namespace

double RecordProgress::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RecordProgress::RecordProgress(std::FILE* out, std::optional<std::uint64_t> totalFrames, Clock clock)
    : out_(out), total_(totalFrames), clock_(std::move(clock)) {
  if (out_) {
    start_ = clock_();
    next_ = start_ + kQuietSeconds;
  }
}

std::string RecordProgress::Line(std::uint64_t frames, std::optional<std::uint64_t> totalFrames, double elapsed) {
  const double video = static_cast<double>(frames) / kRefreshHz;
  std::string line = "recording frame " + std::to_string(frames);
  // The estimate needs frames above zero to divide by and a total not below the count; otherwise
  // only the video length shows.
  if (totalFrames && *totalFrames >= frames && frames > 0) {
    const std::uint64_t total = *totalFrames;
    // Elapsed time scaled by the frames still to come: 10 s for 700 of 2100 frames gives 10 * 1400
    // / 700 = 20 s left.
    const double left = elapsed * static_cast<double>(total - frames) / static_cast<double>(frames);
    line += " of " + std::to_string(total) + " (" + Seconds(video) + " of " +
            Seconds(static_cast<double>(total) / kRefreshHz) + "), " + Seconds(left) + " left";
  } else {
    line += " (" + Seconds(video) + " of video)";
  }
  return line;
}

void RecordProgress::Frame() {
  ++frames_;
  if (!out_) return;
  const double now = clock_();
  if (now < next_) return;
  // Counted from now, not the missed deadline, so a late frame delays later showings instead of
  // bunching them.
  next_ = now + kEverySeconds;
  // Back to the start of the line, the new text, the rest of the old one erased.
  std::fprintf(out_, "\r%s\x1b[K", Line(frames_, total_, now - start_).c_str());
  std::fflush(out_);
  shown_ = true;
}

void RecordProgress::Done() {
  if (!out_ || !shown_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace platform
