// Names of the adapter registers and fields that the BIOS, the renderer and the front-ends
// read or write, grouped as the hardware groups them. Only what this code uses is named; the
// register files themselves (adapter.h) hold every index.
#pragma once

#include <cstdint>

namespace vga {

struct Adapter;

// Sequencer, index on 0x3C4.
namespace seq {
inline constexpr int kClockingMode = 0x01;    // bit 0: 8-dot characters (else 9)
inline constexpr int kMapMask = 0x02;         // planes a CPU write reaches
inline constexpr int kCharMapSelect = 0x03;   // font blocks A and B for text mode
inline constexpr int kMemoryMode = 0x04;      // bit 2 odd/even off, bit 3 chain-4
inline constexpr std::uint8_t kEightDots = 0x01;
inline constexpr std::uint8_t kOddEvenOff = 0x04;
inline constexpr std::uint8_t kChain4 = 0x08;
}  // namespace seq

// Graphics controller, index on 0x3CE.
namespace gc {
inline constexpr int kSetReset = 0x00;
inline constexpr int kEnableSetReset = 0x01;
inline constexpr int kDataRotate = 0x03;      // bits 0-2 rotate count, bits 3-4 logical operation
inline constexpr int kReadMapSelect = 0x04;
inline constexpr int kGraphicsMode = 0x05;    // bit 4 odd/even reads
inline constexpr int kMiscellaneous = 0x06;   // bits 2-3 memory map
inline constexpr int kBitMask = 0x08;
inline constexpr std::uint8_t kOddEvenReads = 0x10;
// Miscellaneous register value that maps text memory at B000 (mode 7): graphics off,
// chained odd/even, memory map 2.
inline constexpr std::uint8_t kMapMonochromeText = 0x0A;
}  // namespace gc

// CRT controller, index on 0x3D4 (0x3B4 with monochrome addressing).
namespace crtc {
inline constexpr int kHorizontalDisplayEnd = 0x01;  // character clocks per line, less one
inline constexpr int kOverflow = 0x07;              // bits 8 and 9 of the vertical counts
inline constexpr int kMaxScanLine = 0x09;           // bits 0-4 scan lines per row less one, bit 7 double scan
inline constexpr int kCursorStart = 0x0A;           // bits 0-4 first line, bit 5 cursor off
inline constexpr int kCursorEnd = 0x0B;             // bits 0-4 last line
inline constexpr int kStartHigh = 0x0C;             // display start address
inline constexpr int kStartLow = 0x0D;
inline constexpr int kCursorHigh = 0x0E;            // cursor location
inline constexpr int kCursorLow = 0x0F;
inline constexpr int kVerticalRetraceEnd = 0x11;    // bit 7 protects registers 0-7
inline constexpr int kVerticalDisplayEnd = 0x12;    // displayed lines less one, low 8 bits
inline constexpr int kOffset = 0x13;                // words from one row to the next, halved
inline constexpr int kUnderline = 0x14;             // bit 6 double-word addressing
inline constexpr int kModeControl = 0x17;           // bit 6 byte addressing
inline constexpr std::uint8_t kCursorOff = 0x20;
inline constexpr std::uint8_t kLineMask = 0x1F;
}  // namespace crtc

// Attribute controller, index on 0x3C0.
namespace attr {
inline constexpr int kModeControl = 0x10;     // the bits below
inline constexpr int kColourPlaneEnable = 0x12;
inline constexpr int kColourSelect = 0x14;    // bits 0-1 palette bits 4-5, bits 2-3 bits 6-7
inline constexpr std::uint8_t kGraphics = 0x01;      // graphics instead of text
inline constexpr std::uint8_t kLineGraphics = 0x04;  // 9th dot repeats the 8th for 0xC0-0xDF
inline constexpr std::uint8_t kBlink = 0x08;         // attribute bit 7 blinks instead of brightening
inline constexpr std::uint8_t kEightBitColour = 0x40;  // 256-colour pixels
inline constexpr std::uint8_t kPaletteBits45 = 0x80;   // palette bits 4-5 from colour select
}  // namespace attr

// The display shows graphics (not text) when the attribute controller's mode control says so:
// this bit decides how the picture is scanned out, whatever else the registers hold.
bool ShowsGraphics(const Adapter& a);

}  // namespace vga
