// DOS services on the host: heap, program end, runtime errors, the program path, record files
// and buffered text files. Every failure stops the program with the DOS error code.
#include "platform/dos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace platform {

namespace {

bool DirectoryExists(const std::string& dir) {
  struct stat st{};
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash + 1));
}

// A location in the style of the DOS runtime: a segment for the source file and the line as
// the offset.
std::string LocationText(const char* file, int line) {
  std::uint16_t seg = 0;
  for (const char* p = file; *p; ++p) {
    seg = static_cast<std::uint16_t>(seg * 31 + static_cast<unsigned char>(*p));
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", seg, static_cast<unsigned>(line) & 0xFFFF);
  return buf;
}

}  // namespace

int DosErrorCode(DosOp op, int err, std::string_view path) {
  switch (err) {
    case ENOENT:
      if (op == DosOp::Open || op == DosOp::Create) {
        return DirectoryExists(ParentOf(path)) ? 2 : 3;
      }
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
      return 5;
    default:
      break;
  }
  switch (op) {
    case DosOp::Read:
      return 100;
    case DosOp::Write:
    case DosOp::Close:
      return 101;
    default:
      return 5;
  }
}

std::string HostFileName(std::string_view cp437Name) {
  std::string out;
  for (unsigned char c : cp437Name) {
    if (c == '/' || c == '\\') {
      out += '_';
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

}  // namespace platform

using platform::CurrentMachine;
using platform::DosErrorCode;
using platform::DosOp;
using platform::Machine;

void* HeapAlloc(std::size_t size) {
  Machine& m = CurrentMachine();
  if (size > m.dos.heapLimit - m.dos.heapUsed) return nullptr;
  m.dos.heapBlocks.push_back(std::make_unique<std::uint8_t[]>(size));
  m.dos.heapUsed += size;
  return m.dos.heapBlocks.back().get();
}

void HaltProgram(int code) { platform::EndProgram(code); }

void RuntimeErrorExit(int code, const char* file, int line) {
  Machine& m = CurrentMachine();
  const std::string text =
      "Runtime error " + std::to_string(code) + " at " + platform::LocationText(file, line) + ".\r\n";
  platform::WriteStandardOutput(m, text);
  platform::EndProgram(code);
}

std::string_view ProgramPath() { return CurrentMachine().dos.programPath; }

// The record file is opened for reading only, unlike DOS, which asked for reading and
// writing: a modern host refuses to open a running executable for writing, and the program
// only ever reads it.
void OpenRecordFile(std::string_view path, std::uint16_t recordSize) {
  Machine& m = CurrentMachine();
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RuntimeErrorExit(DosErrorCode(DosOp::Open, errno, path));
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RuntimeErrorExit(5);
  }
  if (m.dos.recordFd >= 0) ::close(m.dos.recordFd);
  m.dos.recordFd = fd;
  m.dos.recordSize = recordSize;
  m.dos.recordPos = 0;
}

// Whole records in the file. Kept 32 bits wide: a host executable is far larger than the
// 32,767 records that a 16-bit count could hold.
std::int32_t RecordFileSize() {
  Machine& m = CurrentMachine();
  struct stat st{};
  if (m.dos.recordFd < 0 || m.dos.recordSize == 0) RuntimeErrorExit(103);
  if (::fstat(m.dos.recordFd, &st) != 0) RuntimeErrorExit(100);
  return static_cast<std::int32_t>(st.st_size / m.dos.recordSize);
}

void SeekRecord(std::int32_t record) {
  Machine& m = CurrentMachine();
  if (m.dos.recordFd < 0) RuntimeErrorExit(103);
  m.dos.recordPos = record;
}

void ReadRecord(void* buffer) {
  Machine& m = CurrentMachine();
  if (m.dos.recordFd < 0) RuntimeErrorExit(103);
  if (m.dos.recordPos < 0) RuntimeErrorExit(100);
  const off_t at = static_cast<off_t>(m.dos.recordPos) * m.dos.recordSize;
  const ssize_t got = ::pread(m.dos.recordFd, buffer, m.dos.recordSize, at);
  if (got != static_cast<ssize_t>(m.dos.recordSize)) RuntimeErrorExit(100);
  ++m.dos.recordPos;
}

void CloseRecordFile() {
  Machine& m = CurrentMachine();
  if (m.dos.recordFd < 0) RuntimeErrorExit(103);
  const int fd = m.dos.recordFd;
  m.dos.recordFd = -1;
  if (::close(fd) != 0) RuntimeErrorExit(DosErrorCode(DosOp::Close, errno, {}));
}

namespace {
constexpr std::size_t kTextBufferSize = 128;

void FlushTextBuffer(Machine& m) {
  const auto& buf = m.dos.textBuffer;
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::write(m.dos.textFd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      m.dos.textBuffer.clear();
      RuntimeErrorExit(DosErrorCode(DosOp::Write, err, {}));
    }
    done += static_cast<std::size_t>(n);
  }
  m.dos.textBuffer.clear();
}
}  // namespace

// The name stays one file name in the current directory (see HostFileName): typed input
// can never reach another directory. The bytes written are exactly the program's.
void CreateTextFile(std::string_view name) {
  Machine& m = CurrentMachine();
  const std::string host = platform::HostFileName(name);
  // A file without write permission stands for DOS's read-only attribute, which refuses the
  // create whoever runs the program (the host lets the superuser truncate it).
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    RuntimeErrorExit(5);
  }
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RuntimeErrorExit(DosErrorCode(DosOp::Create, errno, host));
  m.dos.textFd = fd;
  m.dos.textBuffer.clear();
  m.dos.textBuffer.reserve(kTextBufferSize);
}

void WriteTextLine(std::string_view text) {
  Machine& m = CurrentMachine();
  if (m.dos.textFd < 0) RuntimeErrorExit(103);
  auto put = [&m](std::uint8_t b) {
    m.dos.textBuffer.push_back(b);
    if (m.dos.textBuffer.size() == kTextBufferSize) FlushTextBuffer(m);
  };
  for (unsigned char c : text) put(c);
  put('\r');
  put('\n');
}

void CloseTextFile() {
  Machine& m = CurrentMachine();
  if (m.dos.textFd < 0) RuntimeErrorExit(103);
  FlushTextBuffer(m);
  const int fd = m.dos.textFd;
  m.dos.textFd = -1;
  if (::close(fd) != 0) RuntimeErrorExit(DosErrorCode(DosOp::Close, errno, {}));
}
