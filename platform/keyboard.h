// The keyboard as the programs see it: the BIOS type-ahead buffer (16 word slots, one kept
// free, so at most 15 keys wait), the controller's data port 0x60 with the last set-1 scan code,
// the break codes still to come, and the Ctrl-Break flag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace platform {

// One key as the BIOS stores it, with the make code the keyboard sent for it.
struct KeyStroke {
  std::uint8_t ch = 0;    // character byte, 0 for keys without one
  std::uint8_t scan = 0;  // BIOS scan code returned after a 0 character
  std::uint8_t make = 0;  // set-1 make code shown on port 0x60; break code is make | 0x80
  bool ctrlBreak = false;
};

// Break codes waiting for the retrace at which their key is let go. When a retrace begins,
// every break code due by then reaches port 0x60 in the order the keys were pressed, so the
// port ends up showing the one pressed last. Of several presses of one key due at the same
// retrace only the last can matter, so the queue keeps one entry per retrace and break code:
// a flood of keys typed within one frame (with one hold time) takes at most 128 entries, and
// each key costs the same whatever the number of keys before it.
class PendingBreaks {
 public:
  // The break code `code` reaches port 0x60 when retrace `due` (or a later one) begins.
  void Add(std::uint64_t due, std::uint8_t code);
  // The key was pressed again: the break codes it still owed are stale.
  void Cancel(std::uint8_t code);
  // Removes every break code due at retrace `now`; returns the one the port shows after them.
  std::optional<std::uint8_t> TakeDue(std::uint64_t now);
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

 private:
  std::map<std::pair<std::uint64_t, std::uint8_t>, std::uint64_t> entries_;  // (due, code) -> press order
  std::array<std::uint64_t, 256> staleBefore_{};  // by code: entries pressed before this are cancelled
  std::uint64_t order_ = 0;
};

struct Keyboard {
  static constexpr int kSlots = 16;
  std::array<std::uint16_t, kSlots> ring{};  // scan << 8 | character
  int head = 0;
  int tail = 0;
  std::uint8_t port60 = 0;
  bool breakFlag = false;
  int holdRetraces = 4;
  PendingBreaks pendingBreaks;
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
