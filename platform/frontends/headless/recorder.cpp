#include "platform/frontends/headless/recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/frontends/headless/apng_writer.h"
#include "platform/frontends/headless/display_ratio.h"
#include "platform/frontends/headless/record_progress.h"
#include "platform/frontends/headless/sharp_scaler.h"
#include "platform/machine.h"

extern char** environ;

namespace platform {

namespace {

bool EndsWith(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.rbegin(), ending.rend(), text.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

class ApngRecorder : public Recorder {
 public:
  bool Start(const std::string& path, std::string& error) {
    return writer_.Open(path, kRecordWidth, kRecordHeight, error);
  }
  void AddFrame(const vga::Picture& picture) override {
    PlaceOnCanvas(picture, canvas_);
    writer_.Take(canvas_, RetraceEndMs(++frames_));
  }
  bool Finish(std::string& error) override { return writer_.Finish(error); }

 private:
  ApngWriter writer_;
  std::vector<std::uint32_t> canvas_;
  std::uint64_t frames_ = 0;
};

// Frame buffers handed from one thread to another, oldest first. Closing it lets the taker
// know that no more will come.
class BufferQueue {
 public:
  void Put(std::vector<std::uint8_t> buffer) {
    {
      std::lock_guard lock(mutex_);
      buffers_.push_back(std::move(buffer));
    }
    ready_.notify_one();
  }
  // The oldest buffer, waiting for one; nothing once the queue is closed and empty.
  std::optional<std::vector<std::uint8_t>> Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !buffers_.empty(); });
    if (buffers_.empty()) return std::nullopt;
    std::vector<std::uint8_t> b = std::move(buffers_.front());
    buffers_.pop_front();
    return b;
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<std::uint8_t>> buffers_;
  bool closed_ = false;
};

// Raw RGB frames into ffmpeg's standard input; ffmpeg writes the file. The run's thread puts
// each frame on the canvas; a thread of the recorder's own converts the rate, enlarges the
// frames and writes them to ffmpeg. A fixed number of canvas buffers go round between the two,
// so the run is never more than that many frames ahead.
class Mp4Recorder : public Recorder {
 public:
  static constexpr int kBuffers = 4;

  explicit Mp4Recorder(const RecordOptions& options)
      : converter_(options.rate, kVideoFps, [this](const std::vector<std::uint8_t>& frame) { Write(frame); }) {
    if (options.scaleHeight > 0) {
      scaler_.emplace(kRecordWidth, kRecordHeight, options.scaleHeight * 4 / 3, options.scaleHeight);
    }
  }

  ~Mp4Recorder() override {
    StopWorker();
    if (pid_ > 0) Wait();
    if (restoreSigpipe_) ::sigaction(SIGPIPE, &oldSigpipe_, nullptr);
  }

  bool Start(const std::string& ffmpeg, const std::string& path, std::string& error) {
    path_ = path;
    const int width = scaler_ ? scaler_->DstWidth() : kRecordWidth;
    const int height = scaler_ ? scaler_->DstHeight() : kRecordHeight;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string fps = std::to_string(kVideoFps);
    // The pixels' shape, so that players show the picture at 4:3.
    const PixelAspect aspect = DisplayAspect(width, height);
    const std::string sar = "setsar=" + std::to_string(aspect.width) + "/" + std::to_string(aspect.height);
    // "file:" keeps ffmpeg from reading the name as an option or another protocol.
    const std::string output = "file:" + path;
    const std::vector<std::string> args = {
        ffmpeg,   "-hide_banner", "-loglevel", "error",       "-y",       "-f",           "rawvideo",   "-pixel_format",
        "rgb24",  "-video_size",  size,        "-framerate",  fps,        "-i",           "pipe:0",     "-an",
        "-vf",    sar,            "-c:v",      "libx264",     "-preset",  kVideoPreset,   "-crf",       "18",
        "-pix_fmt", "yuv420p",    "-movflags", "+faststart",  "-f",       "mp4",          output};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = "cannot make a pipe to ffmpeg";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // Whatever ffmpeg prints goes to standard error, apart from the program's own output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    const int rc = ::posix_spawn(&pid_, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      pid_ = -1;
      error = "cannot start " + ffmpeg;
      return false;
    }
    fd_ = fds[1];
    // A frame or more in the pipe at a time (where the system allows it) rather than 64 KiB:
    // fewer switches between vgarun and ffmpeg.
    ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    // A write to a pipe whose reader has gone is an error to report, not a reason to die.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restoreSigpipe_ = ::sigaction(SIGPIPE, &ignore, &oldSigpipe_) == 0;
    for (int i = 0; i < kBuffers; ++i) free_.Put({});
    worker_ = std::thread([this] { Work(); });
    return true;
  }

  void AddFrame(const vga::Picture& picture) override {
    std::optional<std::vector<std::uint8_t>> buffer = free_.Take();
    PlaceOnCanvasRgb(picture, *buffer);
    full_.Put(std::move(*buffer));
  }

  bool Finish(std::string& error) override {
    StopWorker();
    const int status = Wait();
    if (error_.empty()) {
      if (WIFSIGNALED(status)) {
        error_ = "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
      }
    }
    if (error_.empty()) return true;
    std::remove(path_.c_str());
    error = error_;
    return false;
  }

 private:
  // The recorder's thread: every canvas through the rate conversion to ffmpeg, then the last
  // output frame. After a failure the frames are only handed back.
  void Work() {
    while (auto buffer = full_.Take()) {
      if (error_.empty()) converter_.Add(*buffer);
      free_.Put(std::move(*buffer));
    }
    if (error_.empty()) converter_.Finish();
    if (error_.empty() && converter_.FramesOut() == 0) error_ = "no picture to record";
  }

  // No more frames: the recorder's thread finishes the video and ends (error_ is the
  // run's thread's again from here on).
  void StopWorker() {
    if (!worker_.joinable()) return;
    full_.Close();
    worker_.join();
  }

  void Write(const std::vector<std::uint8_t>& canvas) {
    const std::vector<std::uint8_t>* frame = &canvas;
    if (scaler_) {
      scaler_->Scale(canvas.data(), scaled_);
      frame = &scaled_;
    }
    std::size_t done = 0;
    while (error_.empty() && done < frame->size()) {
      const ssize_t n = ::write(fd_, frame->data() + done, frame->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = "ffmpeg stopped reading the frames";
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // Closes ffmpeg's input (the end of the video) and waits for it to finish the file.
  int Wait() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  RateConverter converter_;
  std::optional<SharpScaler> scaler_;
  std::vector<std::uint8_t> scaled_;
  std::string path_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string error_;  // the recorder's thread's while it runs
  BufferQueue free_, full_;
  std::thread worker_;
  struct sigaction oldSigpipe_ {};
  bool restoreSigpipe_ = false;
};

// Any recording, with a progress line.
class ProgressRecorder : public Recorder {
 public:
  ProgressRecorder(std::unique_ptr<Recorder> recorder, const RecordOptions& options)
      : recorder_(std::move(recorder)), progress_(options.progress, options.totalFrames) {}
  void AddFrame(const vga::Picture& picture) override {
    recorder_->AddFrame(picture);
    progress_.Frame();
  }
  bool Finish(std::string& error) override {
    const bool ok = recorder_->Finish(error);
    progress_.Done();
    return ok;
  }

 private:
  std::unique_ptr<Recorder> recorder_;
  RecordProgress progress_;
};

}  // namespace

RecordFormat RecordFormatOf(const std::string& path) {
  if (EndsWith(path, ".png") || EndsWith(path, ".apng")) return RecordFormat::Apng;
  if (EndsWith(path, ".mp4")) return RecordFormat::Mp4;
  return RecordFormat::Unknown;
}

std::string FindOnPath(const std::string& name) {
  auto runnable = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";  // an empty entry means the current folder
    const std::string candidate = dir + "/" + name;
    if (runnable(candidate)) return candidate;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

std::uint64_t RetraceEndMs(std::uint64_t n) {
  // n / (kRefreshesPer1000s / 1000) seconds = n * 10^6 / kRefreshesPer1000s ms, rounded.
  return (2 * n * 1000000 + kRefreshesPer1000s) / (2 * kRefreshesPer1000s);
}

namespace {

// `picture` centred on a canvas of `Channels` values a point, black around it: every row of
// it goes through `copyRow(source, count, destination)`, and only the points it leaves are
// cleared.
template <int Channels, typename T, typename CopyRow>
void Place(const vga::Picture& picture, std::vector<T>& canvas, CopyRow copyRow) {
  const int w = std::min(picture.width, kRecordWidth), h = std::min(picture.height, kRecordHeight);
  const int dx = (kRecordWidth - w) / 2, dy = (kRecordHeight - h) / 2;
  const int sx = (picture.width - w) / 2, sy = (picture.height - h) / 2;
  const std::size_t stride = static_cast<std::size_t>(kRecordWidth) * Channels;
  canvas.resize(stride * kRecordHeight);
  T* const out = canvas.data();
  std::fill(out, out + stride * dy, T{0});
  std::fill(out + stride * (dy + h), out + stride * kRecordHeight, T{0});
  for (int y = 0; y < h; ++y) {
    T* row = out + stride * (dy + y);
    std::fill(row, row + dx * Channels, T{0});
    std::fill(row + (dx + w) * Channels, row + stride, T{0});
    copyRow(picture.pixels.data() + static_cast<std::size_t>(sy + y) * picture.width + sx, w, row + dx * Channels);
  }
}

}  // namespace

void PlaceOnCanvas(const vga::Picture& picture, std::vector<std::uint32_t>& canvas) {
  Place<1>(picture, canvas, [](const std::uint32_t* src, int n, std::uint32_t* dst) { std::copy_n(src, n, dst); });
}

void PlaceOnCanvasRgb(const vga::Picture& picture, std::vector<std::uint8_t>& canvas) {
  Place<3>(picture, canvas, [](const std::uint32_t* src, int n, std::uint8_t* dst) {
    for (int x = 0; x < n; ++x) {
      dst[x * 3 + 0] = static_cast<std::uint8_t>(src[x] >> 16);
      dst[x * 3 + 1] = static_cast<std::uint8_t>(src[x] >> 8);
      dst[x * 3 + 2] = static_cast<std::uint8_t>(src[x]);
    }
  });
}

std::string ScaleHeightProblem(long long height) {
  if (height < kMinScaleHeight || height > kMaxScaleHeight || height % 6 != 0) {
    return "the height to enlarge to must be a multiple of 6 from " + std::to_string(kMinScaleHeight) + " to " +
           std::to_string(kMaxScaleHeight) + " (1080 gives 1440x1080), not " + std::to_string(height);
  }
  return {};
}

std::unique_ptr<Recorder> StartRecording(const std::string& path, const RecordOptions& options, std::string& error) {
  std::unique_ptr<Recorder> recorder;
  switch (RecordFormatOf(path)) {
    case RecordFormat::Apng: {
      if (options.scaleHeight != 0) {
        error = "an animated PNG keeps the adapter's pixels: only an MP4 is enlarged";
        return nullptr;
      }
      auto r = std::make_unique<ApngRecorder>();
      if (!r->Start(path, error)) return nullptr;
      recorder = std::move(r);
      break;
    }
    case RecordFormat::Mp4: {
      if (options.scaleHeight != 0) {
        if (error = ScaleHeightProblem(options.scaleHeight); !error.empty()) return nullptr;
      }
      const std::string ffmpeg = FindOnPath("ffmpeg");
      if (ffmpeg.empty()) {
        error = "recording " + path + " needs ffmpeg, which is not installed (not on PATH)";
        return nullptr;
      }
      auto r = std::make_unique<Mp4Recorder>(options);
      if (!r->Start(ffmpeg, path, error)) return nullptr;
      recorder = std::move(r);
      break;
    }
    case RecordFormat::Unknown:
      error = "cannot tell how to record " + path + ": it should end .png, .apng or .mp4";
      return nullptr;
  }
  if (!options.progress) return recorder;
  return std::make_unique<ProgressRecorder>(std::move(recorder), options);
}

}  // namespace platform
