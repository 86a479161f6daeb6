#include "appform/font.h"

#include "platform/api.h"

std::array<Glyph16, 256> SavedFont{};
std::array<Glyph16, 256> TailFont{};

namespace {

// Plane 2 at A000, sequential addressing: the character generator's memory.
void OpenFontPlane() {
  PortOut16(0x3C4, 0x0402);  // map mask: plane 2
  PortOut16(0x3C4, 0x0704);  // memory mode: sequential, no odd/even
  PortOut16(0x3CE, 0x0204);  // read map select: plane 2
  PortOut16(0x3CE, 0x0005);  // graphics mode: write mode 0, read mode 0, no odd/even
  PortOut16(0x3CE, 0x0006);  // miscellaneous: A000, 128 KiB, text
}

// Colour text addressing at B800, whatever the settings were before the opening.
void CloseFontPlane() {
  PortOut16(0x3C4, 0x0302);  // map mask: planes 0 and 1
  PortOut16(0x3C4, 0x0304);  // memory mode: odd/even
  PortOut16(0x3CE, 0x0004);  // read map select: plane 0
  PortOut16(0x3CE, 0x1005);  // graphics mode: odd/even
  PortOut16(0x3CE, 0x0E06);  // miscellaneous: B800, 32 KiB, odd/even chaining, text
}

}  // namespace

void ReadGlyph(std::uint8_t code, Glyph16& glyph) {
  DisableInterrupts();
  OpenFontPlane();
  for (int i = 0; i < 16; ++i) glyph[i] = VgaWindow.Read8(static_cast<std::uint16_t>(code * 32 + i));
  CloseFontPlane();
  EnableInterrupts();
}

void WriteGlyph(std::uint8_t code, const Glyph16& glyph) {
  DisableInterrupts();
  OpenFontPlane();
  for (int i = 0; i < 16; ++i) VgaWindow.Write8(static_cast<std::uint16_t>(code * 32 + i), glyph[i]);
  CloseFontPlane();
  EnableInterrupts();
}

void SaveFont() {
  for (int code = 0; code <= 255; ++code) ReadGlyph(static_cast<std::uint8_t>(code), SavedFont[code]);
}

void RestoreFont() {
  for (int code = 0; code <= 255; ++code) WriteGlyph(static_cast<std::uint8_t>(code), SavedFont[code]);
}

// The block is the last 104 whole records of 16 bytes of the program file: 8 header records,
// read and not interpreted, into slots 24..31, then the glyphs of codes 32..127 into their own
// slots. The file is read completely and closed before any glyph changes.
void LoadTailFont() {
  OpenRecordFile(ProgramPath(), 16);
  const std::int64_t n = RecordFileSize();
  SeekRecord(n - 104);
  for (int k = 0; k <= 103; ++k) ReadRecord(TailFont[k + 24].data());
  CloseRecordFile();
  for (int code = 32; code <= 127; ++code) WriteGlyph(static_cast<std::uint8_t>(code), TailFont[code]);
}
