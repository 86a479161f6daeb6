#include "appform/lineedit.h"

#include "appform/pipecodes.h"
#include "platform/api.h"

namespace {

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  BiosRegs r;
  r.ah = 0x01;
  r.ch = start;
  r.cl = end;
  BiosVideoCall(r);
}

// Scan codes of the editing keys, after a 0 character.
enum Scan : std::uint8_t {
  kHome = 71,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kIns = 82,
  kDel = 83,
  kCtrlLeft = 115,
  kCtrlRight = 116,
};

bool IsWordChar(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Blanks and ASCII punctuation (and byte 127) separate words; bytes 1 and 128-255 do not.
bool IsSeparator(std::uint8_t b) {
  return (b >= 32 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 127);
}

// Position p (0 < p < length) starts a word when the byte under the cursor is a letter or
// digit and the byte before it a separator.
bool IsWordStart(const ShortStr<79>& text, std::size_t p) {
  return p > 0 && p < text.Length() && IsWordChar(text.At(p)) && IsSeparator(text.At(p - 1));
}

const ShortStr<255> kFieldColour("|0F");

}  // namespace

void HideCursor() { SetCursorShape(0x26, 0x07); }
void UnderlineCursor() { SetCursorShape(0x06, 0x07); }
void BlockCursor() { SetCursorShape(0x00, 0x07); }

ShortStr<79> EditLine(std::uint8_t maxLen) {
  ShortStr<79> text;
  std::uint8_t position = 0;
  bool insert = true;
  const int entryCol = ConColumn();
  const int entryRow = ConRow();
  UnderlineCursor();
  std::uint8_t key;
  do {
    key = ConReadKey();
    const std::size_t length = text.Length();
    if (key == 0) {
      key = ConReadKey();
      switch (key) {
        case kHome:
          position = 0;
          break;
        case kEnd:
          position = static_cast<std::uint8_t>(length);
          break;
        case kLeft:
          if (position > 0) --position;
          break;
        case kRight:
          if (position < length) ++position;
          break;
        case kDel:
          if (position != length) text.EraseAt(position);
          break;
        case kIns:
          insert = !insert;
          if (insert) {
            UnderlineCursor();
          } else {
            BlockCursor();
          }
          break;
        case kCtrlLeft:
          if (position > 0) {
            do {
              --position;
            } while (position != 0 && !IsWordStart(text, position));
          }
          break;
        case kCtrlRight:
          if (position < length) {
            do {
              ++position;
            } while (position != length && !IsWordStart(text, position));
          }
          break;
        default:
          break;
      }
    } else if (key == 8) {
      if (position > 0) {
        --position;
        text.EraseAt(position);
      }
    } else if ((key == 1 || key >= 32) && position < maxLen) {
      if (insert) {
        if (length < maxLen) {
          text.InsertAt(position, key);
          ++position;
        }
      } else {
        ++position;
        if (position > length) {
          text.Append(key);
        } else {
          text.Set(position - 1u, key);
        }
      }
    }
    // Redraw after every key: the text in bright white, one blank behind a text shorter than
    // the limit (wiping the byte a removal left), the cursor at the editing position.
    WritePiped(kFieldColour);
    ConMoveTo(entryCol, entryRow);
    ConWrite(text.View());
    if (text.Length() < maxLen) ConWrite(static_cast<std::uint8_t>(' '));
    ConMoveTo(entryCol + position, entryRow);
  } while (key != 13 && key != 27);

  if (!insert) UnderlineCursor();
  if (key == 27) return {};
  return text;
}
