/*
 * Converts between the text screen and flat cell data. The dump functions read every cell through
 * ScreenCell, row by row from the top left. The loader writes cells straight into the adapter,
 * with characters at the even offsets of plane 0 and attributes at the even offsets of plane 1.
 */
#include "platform/frontends/headless/screen_dump.h"

#include "platform/text_screen.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace platform {

std::string TextScreenBytes(const Machine& m) {
  std::string out;
  out.reserve(kTextScreenBytes);
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextColumns; ++col) {
      const CellView c = ScreenCell(m, col, row);
      out += static_cast<char>(c.ch);
      out += static_cast<char>(c.attr);
    }
  }
  return out;
}

std::string TextScreenUtf8(const Machine& m) {
  std::string out;
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextColumns; ++col) AppendUtf8(out, Cp437ToUnicode(ScreenCell(m, col, row).ch));
    out += '\n';
  }
  return out;
}

void LoadTextScreen(Machine& m, const std::string& cells) {
  // The loop stops at whichever ends first, the screen or the input. For example, 3999 bytes fill
  // 1999 cells and drop the last, unpaired character byte, while a shorter string leaves the
  // remaining cells as they were.
  for (int i = 0; i < kTextColumns * kTextRows && 2 * i + 1 < static_cast<int>(cells.size()); ++i) {
    m.adapter.Plane(0)[2 * i] = static_cast<std::uint8_t>(cells[2 * i]);
    m.adapter.Plane(1)[2 * i] = static_cast<std::uint8_t>(cells[2 * i + 1]);
  }
}

}  // namespace platform
