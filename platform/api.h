// The services that the two programs call: I/O ports, the video memory windows, the video
// BIOS, the heap, the program's own path, record and text files, halting, runtime errors and
// the text console. This is all a program sees of the machine it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bios_regs.h"
#include "platform/key_codes.h"

// ---- I/O ports -------------------------------------------------------------------------------
void PortOut8(std::uint16_t port, std::uint8_t value);
std::uint8_t PortIn8(std::uint16_t port);
// The low byte (a register index) goes to `port`, the high byte (its value) to `port` + 1.
void PortOut16(std::uint16_t port, std::uint16_t word);

void DisableInterrupts();
void EnableInterrupts();

// ---- Video memory ----------------------------------------------------------------------------
// A 64 KiB window of the real-mode address space at a segment. Which planes an access reaches
// follows the adapter's registers, as on the real machine.
struct MemWindow {
  std::uint16_t segment;
  std::uint8_t Read8(std::uint16_t offset) const;
  void Write8(std::uint16_t offset, std::uint8_t value) const;
  // Little-endian: the low byte goes to `offset`, the high byte to `offset` + 1.
  void Write16(std::uint16_t offset, std::uint16_t value) const;
};

inline constexpr MemWindow VgaWindow{0xA000};
// Text memory: B800 for colour modes, B000 for monochrome mode 7.
inline constexpr MemWindow TextMem(std::uint16_t segment) { return MemWindow{segment}; }

// ---- Video BIOS (interrupt 10h) --------------------------------------------------------------
// AH 0x00 set mode (AL; bit 7 keeps video memory), 0x01 cursor shape (CH start line, bit 5
// hides; CL end line), 0x02 set cursor position (DH row, DL column, 0-based), 0x03 read cursor
// position and shape, 0x0F get mode (AL mode, AH columns, BH page).
void BiosVideoCall(BiosRegs& regs);

inline void SetVideoMode(std::uint8_t mode) {
  BiosRegs r;
  r.ah = 0x00;
  r.al = mode;
  BiosVideoCall(r);
}

// ---- Heap ------------------------------------------------------------------------------------
// Returns nullptr when the heap cannot supply `size` bytes; the caller stops with code 203.
void* HeapAlloc(std::size_t size);

// ---- Program end -----------------------------------------------------------------------------
[[noreturn]] void HaltProgram(int code);
// Writes "Runtime error N at SSSS:OOOO." and CR LF to standard output and ends with exit code N.
// The location is the caller's source file and line.
[[noreturn]] void RuntimeErrorExit(int code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// ---- Disk services ---------------------------------------------------------------------------
// Path of the running program file.
std::string_view ProgramPath();

// One record file at a time, records of a fixed size. Every call stops the program through
// RuntimeErrorExit when the operating system refuses it. Record numbers are 64 bits wide, so
// files of any size a host holds are counted and reached exactly.
void OpenRecordFile(std::string_view path, std::uint16_t recordSize);
std::int64_t RecordFileSize();  // whole records in the file
void SeekRecord(std::int64_t record);  // a negative record fails only at the next read
void ReadRecord(void* buffer);  // one whole record, or runtime error 100
void CloseRecordFile();

// One text file at a time, written through a 128-byte buffer. The file takes its name only
// when it is closed complete; until then an earlier file of the name stays as it was.
void CreateTextFile(std::string_view name);  // name in code page 437 bytes, creates or replaces
void WriteTextLine(std::string_view text);   // the bytes, then CR LF
void CloseTextFile();                        // writes the rest, closes, puts the file in place

// ---- Text console ----------------------------------------------------------------------------
// Positions are 1-based (column 1..80, row 1..25). All output goes to the cursor cell in
// CurrentAttr; Ctrl-Break is acted on after every console output and every key read.
void ConsoleInit();
void ConMoveTo(int col, int row);
int ConColumn();
int ConRow();
void ConClear();
void ConSetFore(std::uint8_t c);
void ConSetBack(std::uint8_t c);
std::uint8_t CurrentAttr();
void ConWrite(std::uint8_t byte);
void ConWrite(std::string_view bytes);
void ConNewLine();
// Waits for a key and returns its character byte; a key without a character returns 0 and
// the next call returns its scan code at once.
std::uint8_t ConReadKey();
