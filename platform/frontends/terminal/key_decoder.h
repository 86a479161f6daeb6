// Turns the bytes a terminal sends for keys into PC keys: plain characters (UTF-8), control
// bytes, and the escape sequences of xterm-like terminals for arrows, Home, End, Ins, Del,
// PgUp, PgDn, F1-F12 and Ctrl+arrows. A lone Escape is told from the start of a sequence by a
// pause: Flush() takes what is pending as typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The input paused: a pending Escape is the Escape key, an unfinished sequence is taken
  // byte by byte.
  void Flush();
  bool Pending() const { return !buffer_.empty(); }
  std::vector<KeyStroke> Take();

 private:
  void Decode(bool flushing);
  std::string buffer_;
  std::vector<KeyStroke> keys_;
};

}  // namespace platform
