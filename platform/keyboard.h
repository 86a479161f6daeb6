// The keyboard as the programs see it: the BIOS type-ahead buffer (16 word slots, one kept
// free, so at most 15 keys wait), the controller's data port 0x60 with the last set-1 scan code,
// and the Ctrl-Break flag.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// One key as the BIOS stores it, with the make code the keyboard sent for it.
struct KeyStroke {
  std::uint8_t ch = 0;    // character byte, 0 for keys without one
  std::uint8_t scan = 0;  // BIOS scan code returned after a 0 character
  std::uint8_t make = 0;  // set-1 make code shown on port 0x60; break code is make | 0x80
  bool ctrlBreak = false;
};

struct Keyboard {
  static constexpr int kSlots = 16;
  std::array<std::uint16_t, kSlots> ring{};  // scan << 8 | character
  int head = 0;
  int tail = 0;
  std::uint8_t port60 = 0;
  bool breakFlag = false;
  int holdRetraces = 4;
  struct PendingBreak {
    std::uint64_t dueRetrace;
    std::uint8_t code;
  };
  std::vector<PendingBreak> pendingBreaks;
  static constexpr std::uint64_t kNotDown = ~std::uint64_t{0};
  std::array<std::uint64_t, 128> downSince = [] {  // retrace of each key's press, by make code
    std::array<std::uint64_t, 128> a{};
    a.fill(kNotDown);
    return a;
  }();

  bool Empty() const { return head == tail; }
  int Count() const { return (tail - head + kSlots) % kSlots; }
  bool Push(std::uint16_t word);  // false when the buffer is full (the key is lost)
  std::uint16_t Pop();
  void Clear() { head = tail = 0; }
};

}  // namespace platform
