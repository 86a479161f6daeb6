// The disk operating system on the host: how host errors become DOS error codes, and how a
// DOS file name typed by a user becomes a host file name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class DosOp { Open, Create, Read, Write, Close };

// The DOS error code for a failed host call (errno `err`) of kind `op` on `path`:
// 2 file not found, 3 path not found, 4 too many files, 5 access denied, 100 read,
// 101 write.
int DosErrorCode(DosOp op, int err, std::string_view path);

// A code page 437 file name as one file name in the current directory: bytes shown as UTF-8,
// slash and backslash (which would make it a path) replaced by '_'.
std::string HostFileName(std::string_view cp437Name);

struct DosState;

// Closes a text file still being written and removes its temporary file: the name keeps
// what it held before. Nothing happens when no text file is open.
void DiscardTextFile(DosState& dos);

// `path` is the path this process was started by. A record file opened by exactly this path
// is then read from the running executable itself, so that a program renamed, removed or
// replaced since it started still reads its own bytes. Empty: every path is opened by name.
void SetRunningExecutable(std::string path);

}  // namespace platform
