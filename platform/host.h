// What a front-end (window, terminal, headless runner) offers the emulated machine. The
// machine calls it; the front-end never reaches into a program.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class Machine;

enum class KeyWait {
  Pressed,  // the host put a key into the keyboard buffer
  Advance,  // let the clock run on to the next vertical retrace, then ask again
};

class Host {
 public:
  virtual ~Host() = default;
  // A vertical retrace begins: retrace number `n` counted from the program's start. The
  // display start of the previous retrace is still latched, so the picture rendered now is the
  // frame that was on screen. The host may present it and may press keys.
  virtual void OnRetrace(Machine& m, std::uint64_t n) {}
  // The program waits for a key and the keyboard buffer is empty.
  virtual KeyWait OnKeyWait(Machine& m) = 0;
  // Bytes the program writes to DOS standard output (runtime errors, "^C").
  virtual void OnStdout(std::string_view bytes) {}
  virtual void OnBell() {}
};

}  // namespace platform
