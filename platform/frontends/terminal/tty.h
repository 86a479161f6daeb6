// The terminal the front-end draws in: its mode taken (raw, alternate screen, cursor hidden)
// and put back on every way out (the run's end, SIGTERM, SIGHUP, SIGINT, SIGQUIT), given back
// while the program is stopped (SIGTSTP, the suspend key) and taken again when it continues;
// and a frame output that never blocks the program.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// Bytes written to the terminal without ever blocking: what the terminal does not take at once
// stays pending and goes out on later calls. A frame's bytes must reach the terminal whole (an
// escape sequence cut short cannot be taken back), so a caller starts a frame only when the
// one before is out (Flush() is true) and otherwise drops it.
class FrameOutput {
 public:
  FrameOutput() = default;
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;
  ~FrameOutput() { Close(); }

  // Writes to the terminal that `fd` is through a descriptor of its own, opened non-blocking
  // (`fd`'s own open file is shared with the shell, which must not find it non-blocking
  // afterwards); where that cannot be opened, to `fd` itself, and then a write can block once
  // the terminal has room for some of it.
  void Open(int fd);
  void Close();
  int fd() const { return fd_; }
  // Writes what the terminal takes of the pending bytes; true when none are left.
  bool Flush();
  // Adds `bytes` to what is pending and writes what the terminal takes.
  void Send(std::string_view bytes);
  // Waits up to `limit` for the pending bytes to go out; those still pending then are dropped.
  // True when all went out.
  bool Drain(std::chrono::milliseconds limit);
  bool Pending() const { return done_ < pending_.size(); }

 private:
  int fd_ = -1;
  bool own_ = false;
  std::string pending_;
  std::size_t done_ = 0;
};

class Tty {
 public:
  Tty(int inFd, int outFd) : in_(inFd), out_(outFd) {}
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  ~Tty() { Release(); }

  // Raw mode, the alternate screen, the cursor hidden, the signal handlers installed.
  void Take();
  // The terminal as it was before Take() (the pending frame finished first, if it can be
  // within a moment), and the signal handlers as they were.
  void Release();
  bool taken() const { return taken_; }

  // The terminal's size in cells (80x25 when it does not say).
  void QuerySize(int& cols, int& rows) const;

  // What the signal handlers noted since the last call: a resize (SIGWINCH), a request to stop
  // (SIGTSTP), a return from a stop (SIGCONT).
  static bool TakeResized();
  static bool TakeStopRequest();
  static bool TakeContinued();

  // The byte that the user's terminal settings make the suspend key (Ctrl+Z as a rule), or -1
  // when they have none (no job control signals, or the key disabled).
  int SuspendByte() const { return suspendByte_; }

  // Gives the terminal back (normal screen, the user's mode, the cursor shown), stops the
  // program, and when it is continued takes the terminal again. `processGroup`: stop every
  // process of the group, as the suspend key does in a terminal's own mode (so a shell script
  // that started the program stops with it); otherwise this process only.
  void Stop(bool processGroup);
  // Takes raw mode and the alternate screen again after the program was continued (the shell
  // may have changed the mode meanwhile).
  void Retake();

  FrameOutput& output() { return output_; }

 private:
  void Enter();
  int in_, out_;
  bool taken_ = false;
  int suspendByte_ = -1;
  FrameOutput output_;
};

}  // namespace platform
