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

// The text being edited, the cursor's place in it (0-based) and the editing mode.
struct Field {
  ShortStr<79> text;
  std::uint8_t position = 0;
  bool insert = true;
};

// A key without a character: its scan code moves the cursor, deletes or switches the mode.
void EditByScanCode(Field& f, std::uint8_t scan) {
  const std::size_t length = f.text.Length();
  switch (scan) {
    case kScanHome:
      f.position = 0;
      break;
    case kScanEnd:
      f.position = static_cast<std::uint8_t>(length);
      break;
    case kScanLeft:
      if (f.position > 0) --f.position;
      break;
    case kScanRight:
      if (f.position < length) ++f.position;
      break;
    case kScanDel:
      if (f.position != length) f.text.EraseAt(f.position);
      break;
    case kScanIns:
      f.insert = !f.insert;
      if (f.insert) {
        UnderlineCursor();
      } else {
        BlockCursor();
      }
      break;
    case kScanCtrlLeft:
      if (f.position > 0) {
        do {
          --f.position;
        } while (f.position != 0 && !IsWordStart(f.text, f.position));
      }
      break;
    case kScanCtrlRight:
      if (f.position < length) {
        do {
          ++f.position;
        } while (f.position != length && !IsWordStart(f.text, f.position));
      }
      break;
    default:
      break;
  }
}

// A key with a character: Backspace deletes behind the cursor; byte 1 and bytes from 32 on are
// typed in the current mode while the cursor is inside the limit; other bytes do nothing.
void EditByCharacter(Field& f, std::uint8_t key, std::uint8_t maxLen) {
  const std::size_t length = f.text.Length();
  if (key == kKeyBackspace) {
    if (f.position > 0) {
      --f.position;
      f.text.EraseAt(f.position);
    }
  } else if ((key == 1 || key >= 32) && f.position < maxLen) {
    if (f.insert) {
      if (length < maxLen) {
        f.text.InsertAt(f.position, key);
        ++f.position;
      }
    } else {
      ++f.position;
      if (f.position > length) {
        f.text.Append(key);
      } else {
        f.text.Set(f.position - 1u, key);
      }
    }
  }
}

// The text in bright white, one blank behind a text shorter than the limit (wiping the byte a
// removal left), the cursor at the editing position.
void Redraw(const Field& f, int entryCol, int entryRow, std::uint8_t maxLen) {
  WritePiped(kFieldColour);
  ConMoveTo(entryCol, entryRow);
  ConWrite(f.text.View());
  if (f.text.Length() < maxLen) ConWrite(static_cast<std::uint8_t>(' '));
  ConMoveTo(entryCol + f.position, entryRow);
}

}  // namespace

void HideCursor() { SetCursorShape(0x26, 0x07); }
void UnderlineCursor() { SetCursorShape(0x06, 0x07); }
void BlockCursor() { SetCursorShape(0x00, 0x07); }

// Every key is acted on and the field redrawn, until Enter or Escape; a key without a
// character reads its scan code at once. (A scan code equal to 13 or 27 ends the edit too: the
// loop tests the last byte read.)
ShortStr<79> EditLine(std::uint8_t maxLen) {
  Field field;
  const int entryCol = ConColumn();
  const int entryRow = ConRow();
  UnderlineCursor();
  std::uint8_t key;
  do {
    key = ConReadKey();
    if (key == 0) {
      key = ConReadKey();
      EditByScanCode(field, key);
    } else {
      EditByCharacter(field, key, maxLen);
    }
    Redraw(field, entryCol, entryRow, maxLen);
  } while (key != kKeyEnter && key != kKeyEscape);

  if (!field.insert) UnderlineCursor();
  if (key == kKeyEscape) return {};
  return field.text;
}
