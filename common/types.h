// Shared data types of both programs: length-prefixed byte strings, text cells,
// palettes and glyphs, laid out as the programs keep them in memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// A byte string with a length and a fixed capacity N (1..255). Storing a longer value keeps its
// first N bytes. One byte per character, code page 437.
template <std::size_t N>
class ShortStr {
  static_assert(N >= 1 && N <= 255, "capacity is 1..255");

 public:
  ShortStr() = default;
  ShortStr(std::string_view text) { Assign(text); }  // NOLINT: texts are written as literals
  template <std::size_t M>
  ShortStr(const ShortStr<M>& other) {  // NOLINT: copying between capacities cuts like Assign
    Assign(other.View());
  }

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.begin(), length_, bytes_.begin());
  }
  void Clear() { length_ = 0; }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

  // 0-based access.
  std::uint8_t At(std::size_t i) const { return bytes_[i]; }
  void Set(std::size_t i, std::uint8_t b) { bytes_[i] = b; }

  // Inserts b so that it becomes byte i (0-based); the caller keeps the length below N.
  void InsertAt(std::size_t i, std::uint8_t b) {
    std::copy_backward(bytes_.begin() + i, bytes_.begin() + length_, bytes_.begin() + length_ + 1);
    bytes_[i] = b;
    ++length_;
  }
  void EraseAt(std::size_t i) {
    std::copy(bytes_.begin() + i + 1, bytes_.begin() + length_, bytes_.begin() + i);
    --length_;
  }
  void Append(std::uint8_t b) {
    if (length_ < N) bytes_[length_++] = b;
  }

  std::string_view View() const {
    return {reinterpret_cast<const char*>(bytes_.data()), length_};
  }

  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.View() == b.View(); }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, N> bytes_{};
};

// One cell of the 80-column text screen: character byte, then attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};
static_assert(sizeof(TextCell) == 2);

// 256 DAC entries of red, green, blue in 0..63; 768 bytes, entry 0 first.
using Palette256 = std::array<std::uint8_t, 768>;

// One character shape: 16 scan lines from the top, bit 7 the leftmost pixel.
using Glyph16 = std::array<std::uint8_t, 16>;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;
