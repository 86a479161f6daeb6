/*
 * Builds the text a full-screen front-end leaves on the terminal when it closes. After a failed
 * run, or while the adapter shows graphics, this is the program's standard output with carriage
 * returns dropped. Otherwise it is the decoded text screen from row 1 down, with blank rows at
 * either end and trailing spaces trimmed, each cell written as UTF-8 and, in colour, preceded by
 * SGR sequences mapped from the adapter's DAC palette. HandBackInColour chooses the depth for a
 * given output.
 */
#include "platform/frontends/handback.h"

#include <unistd.h>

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

}  // namespace

std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, bool colour) {
  return HandBackText(m, exitCode, stdoutText, colour ? ColourDepth::Direct : ColourDepth::Plain);
}

std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, ColourDepth depth) {
  std::string out;
  if (exitCode != 0 || vga::ShowsGraphics(m.adapter)) {
    for (char c : stdoutText) {
      if (c != '\r') out += c;
    }
    return out;
  }
  // The display as it stands, blink in its visible phase. Blank rows at either end are left out.
  const vga::TextCellDecoder cells(m.adapter, 0);
  // Row 0 is never handed back. If every row is blank, `first` passes `last` and no rows are
  // written at all.
  int first = 1, last = cells.Rows() - 1;
  while (first <= last && BlankRow(cells, first)) ++first;
  while (last >= first && BlankRow(cells, last)) --last;
  const auto rgb = vga::DacToRgb(m.adapter);
  const bool colour = depth != ColourDepth::Plain;
  ColourMapper colours(depth);
  for (int row = first; row <= last; ++row) {
    int end = cells.Columns();
    while (end > 1 && cells.Cell(row, end - 1).ch == ' ') --end;
    // This `last` is the previous cell's colour sequences within this row. It starts empty on each
    // row because the reset at the row's end clears the terminal's colours, so the first cell of a
    // row always writes its own.
    std::string last;
    for (int col = 0; col < end; ++col) {
      const vga::TextCellLook c = cells.Cell(row, col);
      if (colour) {
        // One colour a sequence: the page's reader of this text takes them so.
        std::string sgr;
        // Foreground and background go out as two separate sequences, each leaving the other
        // colour as kUnknownColour.
        AppendSgr(sgr, depth, colours.Map(rgb[vga::AttributeToDac(m.adapter, c.fg)]), kUnknownColour);
        AppendSgr(sgr, depth, kUnknownColour, colours.Map(rgb[vga::AttributeToDac(m.adapter, c.bg)]));
        // A run of cells in the same colours writes its sequences only once.
        if (sgr != last) out += sgr;
        last = sgr;
      }
      AppendUtf8(out, Cp437ToUnicode(c.ch));
    }
    out += colour ? "\x1b[0m\n" : "\n";
  }
  return out;
}

ColourDepth HandBackInColour(int fd) {
  const char* noColour = std::getenv("NO_COLOR");
  // A NO_COLOR that is set but empty does not turn colour off.
  if (!::isatty(fd) || (noColour && *noColour)) return ColourDepth::Plain;
  return DepthFromEnvironment();
}

}  // namespace platform
