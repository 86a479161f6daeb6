// WritePiped and WritePipedLine under arbitrary text, start cursor and colour; shared by the
// libFuzzer target and the seeded random test.
//
// Video memory is filled with a pattern first, then the text is written on a fresh machine.
// The result is compared with a model of an 80x25 teletype screen fed with the text less its
// codes, each byte in the colour the codes before it chose: every cell, the cursor, the colour
// left behind and the bells. Outside the screen's character and attribute bytes no byte of
// video memory may change.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appform/pipecodes.h"
#include "common/types.h"
#include "platform/api.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "patterned_planes.h"

namespace pipecodes_check {

// The screen as a teletype shows it: bytes written at the cursor in a colour, 7 rings, 8 goes
// one column left (not past column 1), 10 one row down (scrolling at the bottom, the new row
// blank in the current colour), 13 back to column 1; anything else is put in the cell and the
// cursor moves right, to the next row after column 80.
struct ScreenModel {
  std::array<TextCell, kScreenColumns * kScreenRows> cells{};
  int col = 1, row = 1;  // 1-based
  std::uint8_t attr = 0x07;
  int bells = 0;

  TextCell& At(int c, int r) { return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))]; }

  void LineFeed() {
    if (row < kScreenRows) {
      ++row;
      return;
    }
    for (int r = 1; r < kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) At(c, r) = At(c, r + 1);
    }
    for (int c = 1; c <= kScreenColumns; ++c) At(c, kScreenRows) = TextCell{' ', attr};
  }

  void Put(std::uint8_t b) {
    switch (b) {
      case 7: ++bells; return;
      case 8: if (col > 1) --col; return;
      case 10: LineFeed(); return;
      case 13: col = 1; return;
      default: break;
    }
    At(col, row) = TextCell{b, attr};
    if (++col > kScreenColumns) {
      col = 1;
      LineFeed();
    }
  }
};

inline bool IsHexDigit(std::uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'); }
inline int HexValue(std::uint8_t b) { return b <= '9' ? b - '0' : b - 'A' + 10; }

// Feeds `text` to the model as WritePiped should: a bar and two digits set the colour to
// background (low three bits) and foreground, blink off; any other bar is dropped; every other
// byte is written.
inline void ModelWritePiped(ScreenModel& m, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b != '|') {
      m.Put(b);
      continue;
    }
    if (i + 2 < text.size() && IsHexDigit(static_cast<std::uint8_t>(text[i + 1])) &&
        IsHexDigit(static_cast<std::uint8_t>(text[i + 2]))) {
      m.attr = static_cast<std::uint8_t>((HexValue(static_cast<std::uint8_t>(text[i + 1])) & 7) << 4 |
                                         HexValue(static_cast<std::uint8_t>(text[i + 2])));
      i += 2;
    }
  }
}

class BellHost : public platform::Host {
 public:
  platform::KeyWait OnKeyWait(platform::Machine&) override {
    waitedForKey = true;
    throw platform::ProgramExit{-1};  // writing text never reads a key
  }
  void OnBell() override { ++bells; }
  int bells = 0;
  bool waitedForKey = false;
};

// A fill for video memory that differs from its neighbours, so a stray write shows.
inline std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 151 + (i >> 8) * 29 + 7); }

// Start column, row and colour, whether a line is written, and the text.
struct Input {
  int col = 1, row = 1;
  std::uint8_t attr = 0x07;
  bool line = false;
  std::string_view text;
};

inline std::string Check(const Input& in) {
  platform::Machine machine;
  BellHost host;
  machine.host = &host;
  platform::SetCurrentMachine(&machine);
  ConsoleInit();
  static const std::vector<std::uint8_t> kFill = fuzz_support::PatternedPlanes(Pattern);
  machine.adapter.planes = kFill;
  const std::vector<std::uint8_t>& before = kFill;
  ConMoveTo(in.col, in.row);
  machine.console.currentAttr = in.attr;

  ScreenModel model;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const platform::CellView v = platform::ScreenCell(machine, c, r);
      model.At(c, r) = TextCell{v.ch, v.attr};
    }
  }
  model.col = in.col, model.row = in.row, model.attr = in.attr;
  // ShortStr keeps the first 255 bytes; so does the model.
  const std::string_view text = in.text.substr(0, 255);
  ModelWritePiped(model, text);
  if (in.line) {
    model.Put('\r');
    model.Put('\n');
  }

  // Bytes past the text's length hold digits of an earlier, longer value: reading past the end
  // would find a code there.
  ShortStr<255> str(std::string(255, 'A'));
  str.Assign(in.text);
  std::string fault;
  try {
    if (in.line) {
      WritePipedLine(str);
    } else {
      WritePiped(str);
    }
  } catch (const platform::ProgramExit& e) {
    fault = "the program stopped with code " + std::to_string(e.code);
  }
  platform::SetCurrentMachine(nullptr);
  if (host.waitedForKey) return "waited for a key";
  if (!fault.empty()) return fault;

  const int col = machine.bios.cursorCol + 1, row = machine.bios.cursorRow + 1;
  if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) {
    return "cursor off the screen at " + std::to_string(col) + "," + std::to_string(row);
  }
  if (col != model.col || row != model.row) {
    return "cursor at " + std::to_string(col) + "," + std::to_string(row) + " instead of " + std::to_string(model.col) +
           "," + std::to_string(model.row);
  }
  if (machine.console.currentAttr != model.attr) {
    return "colour " + std::to_string(machine.console.currentAttr) + " left instead of " + std::to_string(model.attr);
  }
  if (host.bells != model.bells) return std::to_string(host.bells) + " bells instead of " + std::to_string(model.bells);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const platform::CellView v = platform::ScreenCell(machine, c, r);
      const TextCell want = model.At(c, r);
      if (v.ch != want.ch || v.attr != want.attr) {
        return "cell " + std::to_string(c) + "," + std::to_string(r) + " holds " + std::to_string(v.ch) + "/" +
               std::to_string(v.attr) + " instead of " + std::to_string(want.ch) + "/" + std::to_string(want.attr);
      }
    }
  }
  // The screen's bytes were compared above; every other byte of video memory must be as it was:
  // the odd bytes under the screen in planes 0 and 1, the rest of them and planes 2 and 3.
  const std::uint8_t* now = machine.adapter.planes.data();
  const auto outside = [&](std::size_t i) {
    return "video memory written outside the screen: plane " + std::to_string(i / vga::kPlaneSize) + " offset " +
           std::to_string(i % vga::kPlaneSize);
  };
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::size_t base = plane * vga::kPlaneSize;
    const std::size_t from = plane <= 1 ? static_cast<std::size_t>(kScreenBytes) : 0;
    for (std::size_t off = 1; off < from; off += 2) {
      if (now[base + off] != before[base + off]) return outside(base + off);
    }
    if (!std::equal(now + base + from, now + base + vga::kPlaneSize, before.begin() + static_cast<long>(base + from))) {
      const auto first = std::mismatch(now + base + from, now + base + vga::kPlaneSize, before.begin() + static_cast<long>(base + from));
      return outside(static_cast<std::size_t>(first.first - now));
    }
  }
  return {};
}

// The libFuzzer input: column, row, colour, a byte whose bit 0 asks for WritePipedLine, then
// the text.
inline std::string Check(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return {};
  Input in;
  in.col = 1 + data[0] % kScreenColumns;
  in.row = 1 + data[1] % kScreenRows;
  in.attr = data[2];
  in.line = data[3] & 1;
  in.text = std::string_view(reinterpret_cast<const char*>(data + 4), size - 4);
  return Check(in);
}

}  // namespace pipecodes_check
