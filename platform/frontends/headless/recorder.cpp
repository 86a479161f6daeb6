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
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/frontends/headless/apng_writer.h"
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
    writer_.Add(canvas_, RetraceEndMs(++frames_));
  }
  bool Finish(std::string& error) override { return writer_.Finish(error); }

 private:
  ApngWriter writer_;
  std::vector<std::uint32_t> canvas_;
  std::uint64_t frames_ = 0;
};

// Raw RGB frames into ffmpeg's standard input; ffmpeg writes the file.
class Mp4Recorder : public Recorder {
 public:
  explicit Mp4Recorder(RateConversion rate)
      : converter_(rate, kVideoFps, [this](const std::vector<std::uint8_t>& frame) { Write(frame); }) {}

  ~Mp4Recorder() override {
    if (pid_ > 0) Wait();
    if (restoreSigpipe_) ::sigaction(SIGPIPE, &oldSigpipe_, nullptr);
  }

  bool Start(const std::string& ffmpeg, const std::string& path, std::string& error) {
    path_ = path;
    const std::string size = std::to_string(kRecordWidth) + "x" + std::to_string(kRecordHeight);
    const std::string fps = std::to_string(kVideoFps);
    // "file:" keeps ffmpeg from reading the name as an option or another protocol.
    const std::string output = "file:" + path;
    const std::vector<std::string> args = {
        ffmpeg,      "-hide_banner", "-loglevel", "error",   "-y",       "-f",      "rawvideo", "-pixel_format",
        "rgb24",     "-video_size",  size,        "-framerate", fps,     "-i",      "pipe:0",   "-an",
        "-c:v",      "libx264",      "-crf",      "18",      "-pix_fmt", "yuv420p", "-movflags", "+faststart",
        "-f",        "mp4",          output};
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
    // A write to a pipe whose reader has gone is an error to report, not a reason to die.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restoreSigpipe_ = ::sigaction(SIGPIPE, &ignore, &oldSigpipe_) == 0;
    return true;
  }

  void AddFrame(const vga::Picture& picture) override {
    if (!error_.empty()) return;
    PlaceOnCanvas(picture, canvas_);
    rgb_.resize(canvas_.size() * 3);
    for (std::size_t i = 0; i < canvas_.size(); ++i) {
      rgb_[i * 3 + 0] = static_cast<std::uint8_t>(canvas_[i] >> 16);
      rgb_[i * 3 + 1] = static_cast<std::uint8_t>(canvas_[i] >> 8);
      rgb_[i * 3 + 2] = static_cast<std::uint8_t>(canvas_[i]);
    }
    converter_.Add(rgb_);
  }

  bool Finish(std::string& error) override {
    if (error_.empty()) converter_.Finish();
    if (error_.empty() && converter_.FramesOut() == 0) error_ = "no picture to record";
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
  void Write(const std::vector<std::uint8_t>& frame) {
    std::size_t done = 0;
    while (error_.empty() && done < frame.size()) {
      const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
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
  std::string path_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string error_;
  std::vector<std::uint32_t> canvas_;
  std::vector<std::uint8_t> rgb_;
  struct sigaction oldSigpipe_ {};
  bool restoreSigpipe_ = false;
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

void PlaceOnCanvas(const vga::Picture& picture, std::vector<std::uint32_t>& canvas) {
  canvas.assign(static_cast<std::size_t>(kRecordWidth) * kRecordHeight, 0);
  const int w = std::min(picture.width, kRecordWidth), h = std::min(picture.height, kRecordHeight);
  const int dx = (kRecordWidth - w) / 2, dy = (kRecordHeight - h) / 2;
  const int sx = (picture.width - w) / 2, sy = (picture.height - h) / 2;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = picture.pixels.data() + static_cast<std::size_t>(sy + y) * picture.width + sx;
    std::copy_n(src, w, canvas.begin() + static_cast<long>(static_cast<std::size_t>(dy + y) * kRecordWidth + dx));
  }
}

std::unique_ptr<Recorder> StartRecording(const std::string& path, RateConversion rate, std::string& error) {
  switch (RecordFormatOf(path)) {
    case RecordFormat::Apng: {
      auto r = std::make_unique<ApngRecorder>();
      if (!r->Start(path, error)) return nullptr;
      return r;
    }
    case RecordFormat::Mp4: {
      const std::string ffmpeg = FindOnPath("ffmpeg");
      if (ffmpeg.empty()) {
        error = "recording " + path + " needs ffmpeg, which is not installed (not on PATH)";
        return nullptr;
      }
      auto r = std::make_unique<Mp4Recorder>(rate);
      if (!r->Start(ffmpeg, path, error)) return nullptr;
      return r;
    }
    case RecordFormat::Unknown:
      break;
  }
  error = "cannot tell how to record " + path + ": it should end .png, .apng or .mp4";
  return nullptr;
}

}  // namespace platform
