#include "appform/pipecodes.h"

#include "platform/api.h"

namespace {

// 0-9 and upper-case A-F; lower-case letters are not digits here.
bool IsPipeDigit(std::uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'); }
std::uint8_t DigitValue(std::uint8_t b) {
  return static_cast<std::uint8_t>(b <= '9' ? b - '0' : b - 'A' + 10);
}

}  // namespace

// Background digits 8-F keep only their low three bits (ConSetBack), so such a code gives the
// background of the digit less 8, never a blinking one.
void ApplyPipeCode(std::uint8_t background, std::uint8_t foreground) {
  ConSetFore(DigitValue(foreground));
  ConSetBack(DigitValue(background));
}

void WritePiped(const ShortStr<255>& text) {
  const std::size_t n = text.Length();
  std::size_t i = 1;  // bytes counted from 1
  while (i <= n) {
    const std::uint8_t b = text.At(i - 1);
    if (b == '|') {
      if (i + 2 <= n && IsPipeDigit(text.At(i)) && IsPipeDigit(text.At(i + 1))) {
        ApplyPipeCode(text.At(i), text.At(i + 1));
        i += 3;
      } else {
        ++i;  // a bar that starts no code is dropped
      }
    } else {
      ConWrite(b);
      ++i;
    }
  }
}

void WritePipedLine(const ShortStr<255>& text) {
  WritePiped(text);
  ConNewLine();
}
