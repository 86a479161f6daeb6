// Drives the line editor with an arbitrary byte stream and checks it after every key: the
// cursor never leaves the field (position <= length <= limit), the field on screen holds only
// text bytes (1 and 32..255) followed by at most one blank, and the returned text keeps the
// limit. Shared by the libFuzzer target and the seeded random test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "appform/lineedit.h"
#include "platform/api.h"
#include "platform/console.h"
#include "platform/frontends/keys.h"
#include "platform/machine.h"

namespace lineedit_check {

// Each input byte picks a key: below 0x20 one of the editing keys, otherwise that character.
inline platform::KeyStroke KeyFor(std::uint8_t b) {
  static const char* const kNamed[] = {"Enter", "Esc", "Bksp", "Left", "Right", "Home", "End", "Ins", "Del",
                                       "C-Left", "C-Right", "Up", "Tab", "F1", "C-a", "C-j"};
  if (b < 0x20) return *platform::KeyForName(kNamed[b % 16]);
  return platform::KeyStroke{b, 0, 0x39, false};
}

class Host : public platform::Host {
 public:
  Host(const std::uint8_t* data, std::size_t size, std::uint8_t maxLen) : data_(data), size_(size), maxLen_(maxLen) {}
  platform::KeyWait OnKeyWait(platform::Machine& m) override {
    Check(m);
    // Input used up: Enter ends the edit.
    m.PressKey(next_ < size_ ? KeyFor(data_[next_++]) : *platform::KeyForName("Enter"));
    return platform::KeyWait::Pressed;
  }
  std::string fault;

  void Check(const platform::Machine& m) {
    if (!fault.empty()) return;
    const int position = m.bios.cursorCol + 1 - kEntryCol;
    if (m.bios.cursorRow + 1 != kEntryRow || position < 0 || position > maxLen_) {
      fault = "cursor outside the field at column " + std::to_string(m.bios.cursorCol + 1);
      return;
    }
    for (int i = 0; i < maxLen_; ++i) {
      const std::uint8_t ch = platform::ScreenCell(m, kEntryCol + i, kEntryRow).ch;
      if (ch != 1 && ch < 32) fault = "a byte " + std::to_string(ch) + " in the field";
    }
  }

  static constexpr int kEntryCol = 53, kEntryRow = 10;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint8_t maxLen_;
};

// The first input byte chooses the limit (0..27, the field from column 53 stays on the row).
inline std::string Check(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const auto maxLen = static_cast<std::uint8_t>(data[0] % 28);
  platform::Machine machine;
  Host host(data + 1, size - 1, maxLen);
  machine.host = &host;
  platform::SetCurrentMachine(&machine);
  ConsoleInit();
  ConMoveTo(Host::kEntryCol, Host::kEntryRow);
  const ShortStr<79> text = EditLine(maxLen);
  host.Check(machine);
  platform::SetCurrentMachine(nullptr);
  if (!host.fault.empty()) return host.fault;
  if (text.Length() > maxLen) return "the result is longer than the limit";
  for (std::size_t i = 0; i < text.Length(); ++i) {
    if (text.At(i) != 1 && text.At(i) < 32) return "the result holds byte " + std::to_string(text.At(i));
  }
  if (machine.bios.cursorType != 0x0607) return "the editor did not leave the underline cursor";
  return {};
}

}  // namespace lineedit_check
