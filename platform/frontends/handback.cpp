#include "platform/frontends/handback.h"

#include <cstdio>

#include "common/types.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {
bool BlankRow(const Machine& m, int row) {
  for (int col = 1; col <= kScreenColumns; ++col) {
    const std::uint8_t ch = ScreenCell(m, col, row).ch;
    if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
  }
  return true;
}
}  // namespace

std::string HandBackText(const Machine& m, int startRow, int exitCode, const std::string& stdoutText) {
  std::string out;
  if (exitCode != 0 || (m.adapter.attr.reg[0x10] & 0x01)) {
    for (char c : stdoutText) {
      if (c != '\r') out += c;
    }
    return out;
  }
  // Blank rows at either end are left out; black backgrounds are left to the terminal's own.
  int first = startRow + 1, last = kScreenRows;
  while (first <= last && BlankRow(m, first)) ++first;
  while (last >= first && BlankRow(m, last)) --last;
  const auto rgb = vga::DacToRgb(m.adapter);
  for (int row = first; row <= last; ++row) {
    int end = kScreenColumns;
    while (end > 1 && ScreenCell(m, end, row).ch == ' ') --end;
    std::string last;
    for (int col = 1; col <= end; ++col) {
      const CellView c = ScreenCell(m, col, row);
      const std::uint32_t fg = rgb[vga::AttributeToDac(m.adapter, c.attr & 0x0F)];
      const std::uint32_t bg = rgb[vga::AttributeToDac(m.adapter, (c.attr >> 4) & 7)];
      char buf[64];
      std::snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%um", fg >> 16, (fg >> 8) & 0xFF, fg & 0xFF);
      std::string sgr = buf;
      if (bg != 0) {
        std::snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um", bg >> 16, (bg >> 8) & 0xFF, bg & 0xFF);
        sgr += buf;
      } else {
        sgr += "\x1b[49m";
      }
      if (sgr != last) out += sgr;
      last = sgr;
      AppendUtf8(out, Cp437ToUnicode(c.ch));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace platform
