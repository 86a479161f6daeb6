// The disk operating system on the host: the heap, runtime errors, record files and buffered
// text files of a machine, how host errors become DOS error codes, and how a DOS file name
// typed by a user becomes a host file name. Every failure stops the program through
// RuntimeError with the DOS code. The program-facing calls of api.h (api_dos.cpp) are these
// on the current machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Machine;

enum class DosOp { Open, Create, Read, Write, Close };

// The DOS error code for a failed host call (errno `err`) of kind `op` on `path`:
// 2 file not found, 3 path not found, 4 too many files, 5 access denied, 100 read,
// 101 write.
int DosErrorCode(DosOp op, int err, std::string_view path);

// A code page 437 file name as one file name in the current directory: bytes shown as UTF-8,
// slash and backslash (which would make it a path) replaced by '_'.
std::string HostFileName(std::string_view cp437Name);

struct DosState;

// "Runtime error N at SSSS:OOOO." and CR LF to DOS standard output, then the program ends with
// exit code N. The location names the caller's source file and line.
[[noreturn]] void RuntimeError(Machine& m, int code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A heap block of `size` bytes, or nullptr when the heap has no more.
void* DosHeapAlloc(Machine& m, std::size_t size);

// One record file at a time, opened for reading (see dos.cpp), records of a fixed size.
void DosOpenRecordFile(Machine& m, std::string_view path, std::uint16_t recordSize);
std::int64_t DosRecordFileSize(Machine& m);
void DosSeekRecord(Machine& m, std::int64_t record);
void DosReadRecord(Machine& m, void* buffer);
void DosCloseRecordFile(Machine& m);

// One text file at a time, written through a 128-byte buffer under a temporary name and put in
// place of the name when closed complete.
void DosCreateTextFile(Machine& m, std::string_view cp437Name);
void DosWriteTextLine(Machine& m, std::string_view text);
void DosCloseTextFile(Machine& m);

// Closes a text file still being written and removes its temporary file: the name keeps
// what it held before. Nothing happens when no text file is open.
void DiscardTextFile(DosState& dos);

// `path` is the path this process was started by. A record file opened by exactly this path
// is then read from the running executable itself, so that a program renamed, removed or
// replaced since it started still reads its own bytes. Empty: every path is opened by name.
void SetRunningExecutable(std::string path);

}  // namespace platform
