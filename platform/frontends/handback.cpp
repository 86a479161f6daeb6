#include "platform/frontends/handback.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {
bool Blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

bool BlankRow(const vga::TextCellDecoder& cells, int row) {
  for (int col = 0; col < cells.Columns(); ++col) {
    if (!Blank(cells.Cell(row, col).ch)) return false;
  }
  return true;
}

void AppendSgr(std::string& out, unsigned selector, std::uint32_t rgb) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%u;2;%u;%u;%um", selector, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  out += buf;
}
}  // namespace

std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, bool colour) {
  std::string out;
  if (exitCode != 0 || vga::ShowsGraphics(m.adapter)) {
    for (char c : stdoutText) {
      if (c != '\r') out += c;
    }
    return out;
  }
  // The display as it stands, blink in its visible phase. Blank rows at either end are left out.
  const vga::TextCellDecoder cells(m.adapter, 0);
  int first = 1, last = cells.Rows() - 1;
  while (first <= last && BlankRow(cells, first)) ++first;
  while (last >= first && BlankRow(cells, last)) --last;
  const auto rgb = vga::DacToRgb(m.adapter);
  for (int row = first; row <= last; ++row) {
    int end = cells.Columns();
    while (end > 1 && cells.Cell(row, end - 1).ch == ' ') --end;
    std::string last;
    for (int col = 0; col < end; ++col) {
      const vga::TextCellLook c = cells.Cell(row, col);
      if (colour) {
        std::string sgr;
        AppendSgr(sgr, 38, rgb[vga::AttributeToDac(m.adapter, c.fg)]);
        AppendSgr(sgr, 48, rgb[vga::AttributeToDac(m.adapter, c.bg)]);
        if (sgr != last) out += sgr;
        last = sgr;
      }
      AppendUtf8(out, Cp437ToUnicode(c.ch));
    }
    out += colour ? "\x1b[0m\n" : "\n";
  }
  return out;
}

bool HandBackInColour(int fd) {
  const char* noColour = std::getenv("NO_COLOR");
  return ::isatty(fd) && !(noColour && *noColour);
}

}  // namespace platform
