// Bytes as a test message shows them: printable ASCII as it is, every other byte (and the
// backslash) as \xHH, so that a failing input can be read and pasted back into a test.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

inline std::string ShownBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace testing_support
