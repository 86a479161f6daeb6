#include "appform/lineedit.h"

#include "platform/api.h"

namespace {

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  BiosRegs r;
  r.ah = 0x01;
  r.ch = start;
  r.cl = end;
  BiosVideoCall(r);
}

}  // namespace

void HideCursor() { SetCursorShape(0x26, 0x07); }
void UnderlineCursor() { SetCursorShape(0x06, 0x07); }
void BlockCursor() { SetCursorShape(0x00, 0x07); }

ShortStr<79> EditLine(std::uint8_t maxLen) {
  // The editing keys come with the line editor's own work; until then a field takes no text
  // and ends on Enter or Escape.
  UnderlineCursor();
  for (;;) {
    const std::uint8_t key = ConReadKey();
    if (key == 0) {
      ConReadKey();
      continue;
    }
    if (key == 13 || key == 27) return {};
  }
}
