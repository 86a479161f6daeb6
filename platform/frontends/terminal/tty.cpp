#include "platform/frontends/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

// What the signal handlers need: the user's terminal mode, the descriptor whose mode is set
// (-1 while the terminal is not taken) and the one to write to.
struct termios g_saved{};
std::atomic<int> g_modeFd{-1};
std::atomic<int> g_writeFd{-1};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_continued{false};

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kNotedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction g_previous[NSIG];

constexpr char kEnter[] = "\x1b[?1049h\x1b[0m\x1b[?25l";
// Cancel (CAN) first: it ends an escape sequence that a frame cut short left open, and does
// nothing otherwise. Then synchronized output off, in case that frame's end never came. The
// alternate screen is cleared before it is left: a terminal without one is left clear for the
// hand-back, and tmux, which after a resize can carry lines of the alternate screen over to
// the normal one, carries blank lines.
constexpr char kLeave[] = "\x18\x1b[?2026l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[0 q\x1b[?1049l";
// How long putting the terminal back may wait for it to take the bytes.
constexpr int kLeaveWaitMs = 1000;

// Writes all of `data`, waiting for the terminal up to about `waitMs` in all; only
// async-signal-safe calls, for the handlers.
void WriteBounded(int fd, const char* data, std::size_t size, int waitMs) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitMs > 0) {
      struct pollfd p{fd, POLLOUT, 0};
      const int slice = waitMs < 50 ? waitMs : 50;
      ::poll(&p, 1, slice);
      waitMs -= slice;
      continue;
    }
    return;
  }
}

// The terminal as the user had it: the leave sequence, then the saved mode. Async-signal-safe.
void PutBack() {
  const int modeFd = g_modeFd.exchange(-1);
  if (modeFd < 0) return;
  const int writeFd = g_writeFd.load();
  WriteBounded(writeFd >= 0 ? writeFd : modeFd, kLeave, sizeof kLeave - 1, kLeaveWaitMs);
  ::tcsetattr(modeFd, TCSANOW, &g_saved);
  ::tcflush(modeFd, TCIFLUSH);
}

// SIGTERM, SIGHUP, SIGINT, SIGQUIT: the terminal put back, then the signal's own action, so the
// shell sees the program ended by it (status 128 + n).
void OnFatalSignal(int sig) {
  PutBack();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnNotedSignal(int sig) {
  if (sig == SIGWINCH) g_resized = true;
  if (sig == SIGTSTP) g_stopRequested = true;
  if (sig == SIGCONT) g_continued = true;
}

void SetRaw(int fd, int when) {
  struct termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, when, &raw);
}

}  // namespace

void FrameOutput::Open(int fd) {
  Close();
  fd_ = fd;
  own_ = false;
  char name[PATH_MAX];
  if (::ttyname_r(fd, name, sizeof name) == 0) {
    const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
      fd_ = own;
      own_ = true;
    }
  }
}

void FrameOutput::Close() {
  if (own_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  own_ = false;
  pending_.clear();
  done_ = 0;
}

bool FrameOutput::Flush() {
  while (Pending()) {
    if (!own_) {
      // A blocking descriptor: write only when the terminal has room.
      struct pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return false;
    }
    const ssize_t n = ::write(fd_, pending_.data() + done_, pending_.size() - done_);
    if (n > 0) {
      done_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;
    } else {
      // The terminal is gone (its hang-up signal follows): nothing more can be written.
      done_ = pending_.size();
    }
  }
  pending_.clear();
  done_ = 0;
  return true;
}

void FrameOutput::Send(std::string_view bytes) {
  if (fd_ < 0) return;
  pending_.append(bytes);
  Flush();
}

bool FrameOutput::Drain(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!Flush()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      pending_.clear();
      done_ = 0;
      return false;
    }
    struct pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

void Tty::Take() {
  if (taken_) return;
  ::tcgetattr(out_, &g_saved);
  suspendByte_ = (g_saved.c_lflag & ISIG) && g_saved.c_cc[VSUSP] != _POSIX_VDISABLE ? g_saved.c_cc[VSUSP] : -1;
  output_.Open(out_);
  struct sigaction sa{};
  sa.sa_handler = OnFatalSignal;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, &g_previous[sig]);
  sa.sa_handler = OnNotedSignal;
  sa.sa_flags = SA_RESTART;
  for (int sig : kNotedSignals) ::sigaction(sig, &sa, &g_previous[sig]);
  g_resized = g_stopRequested = g_continued = false;
  taken_ = true;
  Enter();
}

void Tty::Enter() {
  SetRaw(out_, TCSAFLUSH);
  g_writeFd = output_.fd();
  g_modeFd = out_;
  WriteBounded(out_, kEnter, sizeof kEnter - 1, kLeaveWaitMs);
}

void Tty::Release() {
  if (!taken_) return;
  output_.Drain(std::chrono::milliseconds(kLeaveWaitMs));
  PutBack();
  for (int sig : kFatalSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kNotedSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  g_writeFd = -1;
  output_.Close();
  taken_ = false;
}

void Tty::QuerySize(int& cols, int& rows) const {
  struct winsize ws{};
  cols = 80;
  rows = 25;
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
}

bool Tty::TakeResized() { return g_resized.exchange(false); }
bool Tty::TakeStopRequest() { return g_stopRequested.exchange(false); }
bool Tty::TakeContinued() { return g_continued.exchange(false); }

void Tty::Stop(bool processGroup) {
  if (!taken_) return;
  // The frame in flight finished (or given up) before the terminal is put back.
  output_.Drain(std::chrono::milliseconds(200));
  PutBack();
  // Stopped with the signal's own action; the handler comes back once the program continues.
  struct sigaction ours{}, dfl{};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &dfl, &ours);
  if (processGroup) {
    ::kill(0, SIGTSTP);
  } else {
    ::raise(SIGTSTP);
  }
  ::sigaction(SIGTSTP, &ours, nullptr);
  g_stopRequested = false;
  Retake();
}

void Tty::Retake() {
  if (!taken_) return;
  // Continued: the handler noted it, which this answers.
  Enter();
  g_continued = false;
}

}  // namespace platform
