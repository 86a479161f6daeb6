// DOS services on the host: heap, program end, runtime errors, the program path, record files
// and buffered text files. Every failure stops the program with the DOS error code.
#include "platform/dos.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// the offset. The segment comes from the file's name alone, not the folder it was built in,
// so that every build gives the same message.
std::string LocationText(const char* file, int line) {
  std::uint16_t seg = 0;
  const char* base = std::strrchr(file, '/');
  for (const char* p = base ? base + 1 : file; *p; ++p) {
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

namespace platform {

void* DosHeapAlloc(Machine& m, std::size_t size) {
  if (size > m.dos.heapLimit - m.dos.heapUsed) return nullptr;
  m.dos.heapBlocks.push_back(std::make_unique<std::uint8_t[]>(size));
  m.dos.heapUsed += size;
  return m.dos.heapBlocks.back().get();
}

void RuntimeError(Machine& m, int code, const char* file, int line) {
  const std::string text = "Runtime error " + std::to_string(code) + " at " + LocationText(file, line) + ".\r\n";
  WriteStandardOutput(m, text);
  EndProgram(code);
}

namespace {
// The path this process was started by (see SetRunningExecutable); empty when unknown.
std::string g_runningExecutable;
}  // namespace

void SetRunningExecutable(std::string path) { g_runningExecutable = std::move(path); }

// The record file is opened for reading only, unlike DOS, which asked for reading and
// writing: a modern host refuses to open a running executable for writing, and the program
// only ever reads it. The program's own path is read from the running executable
// (/proc/self/exe) rather than by name: the name may have been removed, renamed or given to
// another file since the program started.
void DosOpenRecordFile(Machine& m, std::string_view path, std::uint16_t recordSize) {
  const std::string p(path);
  int fd = -1;
  if (!g_runningExecutable.empty() && p == g_runningExecutable) {
    fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RuntimeError(m, DosErrorCode(DosOp::Open, errno, path));
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RuntimeError(m, 5);
  }
  if (m.dos.recordFd >= 0) ::close(m.dos.recordFd);
  m.dos.recordFd = fd;
  m.dos.recordSize = recordSize;
  m.dos.recordPos = 0;
}

// Whole records in the file, 64 bits wide: a 16-bit count would stop at 32,767 records, far
// less than a host executable, and even a 32-bit one at 32 GiB of 16-byte records.
std::int64_t DosRecordFileSize(Machine& m) {
  struct stat st{};
  if (m.dos.recordFd < 0 || m.dos.recordSize == 0) RuntimeError(m, 103);
  if (::fstat(m.dos.recordFd, &st) != 0) RuntimeError(m, 100);
  return static_cast<std::int64_t>(st.st_size) / m.dos.recordSize;
}

void DosSeekRecord(Machine& m, std::int64_t record) {
  if (m.dos.recordFd < 0) RuntimeError(m, 103);
  m.dos.recordPos = record;
}

void DosReadRecord(Machine& m, void* buffer) {
  if (m.dos.recordFd < 0) RuntimeError(m, 103);
  // A record before the start, or beyond any offset the host can name, is a failed read.
  if (m.dos.recordPos < 0 || m.dos.recordSize == 0 ||
      m.dos.recordPos > std::numeric_limits<off_t>::max() / m.dos.recordSize - 1) {
    RuntimeError(m, 100);
  }
  const off_t at = static_cast<off_t>(m.dos.recordPos) * m.dos.recordSize;
  const ssize_t got = ::pread(m.dos.recordFd, buffer, m.dos.recordSize, at);
  if (got != static_cast<ssize_t>(m.dos.recordSize)) RuntimeError(m, 100);
  ++m.dos.recordPos;
}

void DosCloseRecordFile(Machine& m) {
  if (m.dos.recordFd < 0) RuntimeError(m, 103);
  const int fd = m.dos.recordFd;
  m.dos.recordFd = -1;
  if (::close(fd) != 0) RuntimeError(m, DosErrorCode(DosOp::Close, errno, {}));
}

void DiscardTextFile(DosState& dos) {
  if (dos.textFd >= 0) ::close(dos.textFd);
  if (!dos.textTempName.empty()) ::unlinkat(dos.textDirFd, dos.textTempName.c_str(), 0);
  if (dos.textDirFd >= 0) ::close(dos.textDirFd);
  dos.textFd = -1;
  dos.textDirFd = -1;
  dos.textName.clear();
  dos.textTempName.clear();
  dos.textBuffer.clear();
}

namespace {
constexpr std::size_t kTextBufferSize = 128;

// Gives up the text file being written and stops the program with `code`: what the name
// held before stays as it was.
[[noreturn]] void TextFileFails(Machine& m, int code, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  DiscardTextFile(m.dos);
  RuntimeError(m, code, file, line);
}

void FlushTextBuffer(Machine& m) {
  const auto& buf = m.dos.textBuffer;
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::write(m.dos.textFd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) TextFileFails(m, DosErrorCode(DosOp::Write, n < 0 ? errno : ENOSPC, {}));
    done += static_cast<std::size_t>(n);
  }
  m.dos.textBuffer.clear();
}

// 0 when a text file may take the name `name` in the folder `dirFd`: nothing is there, or a
// regular file that may be written. Otherwise the DOS code that refuses it. A symbolic link
// is refused, whatever it points to, so that the file never lands outside the folder or
// changes another file; a FIFO, socket or device is no file to keep text in (and opening a
// FIFO would wait for a reader for ever). The name is only looked at, never opened.
int NameRefusal(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : DosErrorCode(DosOp::Create, errno, name);
  }
  if (!S_ISREG(st.st_mode)) return 5;
  // A file without write permission stands for DOS's read-only attribute, which refuses the
  // create whoever runs the program (the host lets the superuser replace it).
  if ((st.st_mode & 0222) == 0) return 5;
  // A file the user may not write is refused as DOS would refuse opening it, although
  // replacing it needs only the folder's permission.
  if (::faccessat(dirFd, name.c_str(), W_OK, 0) != 0) return DosErrorCode(DosOp::Create, errno, name);
  return 0;
}

// A fresh name for the temporary file beside `name`, hidden and recognisably its own.
std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08llx.tmp", static_cast<unsigned long long>(random() & 0xFFFFFFFF));
  // Kept well within a file name's 255 bytes whatever the length of `name`.
  return "." + name.substr(0, 200) + suffix;
}
}  // namespace

// The name stays one file name in the current directory (see HostFileName): typed input
// can never reach another directory. The bytes written are exactly the program's.
//
// Unlike DOS, which emptied the file and wrote into it, the bytes go to a new file beside it
// under a temporary name, which is renamed to the name when the file is closed complete. A
// write that fails (a full disk) therefore leaves an earlier file of the name whole, and two
// programs writing the same name at once leave one complete file or the other. The new file
// is made as a plain create would make it (permissions 0666 less the umask).
void DosCreateTextFile(Machine& m, std::string_view name) {
  DiscardTextFile(m.dos);
  const std::string host = HostFileName(name);
  const int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) RuntimeError(m, DosErrorCode(DosOp::Create, errno, host));
  if (const int refusal = NameRefusal(dirFd, host)) {
    ::close(dirFd);
    RuntimeError(m, refusal);
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(host);
    fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    ::close(dirFd);
    RuntimeError(m, DosErrorCode(DosOp::Create, err, host));
  }
  m.dos.textFd = fd;
  m.dos.textDirFd = dirFd;
  m.dos.textName = host;
  m.dos.textTempName = temp;
  m.dos.textBuffer.clear();
  m.dos.textBuffer.reserve(kTextBufferSize);
}

void DosWriteTextLine(Machine& m, std::string_view text) {
  if (m.dos.textFd < 0) RuntimeError(m, 103);
  auto put = [&m](std::uint8_t b) {
    m.dos.textBuffer.push_back(b);
    if (m.dos.textBuffer.size() == kTextBufferSize) FlushTextBuffer(m);
  };
  for (unsigned char c : text) put(c);
  put('\r');
  put('\n');
}

// The rest of the bytes, then the file on disk (a full disk may show only now), then the
// rename that puts it in place of whatever the name held.
void DosCloseTextFile(Machine& m) {
  if (m.dos.textFd < 0) RuntimeError(m, 103);
  FlushTextBuffer(m);
  if (::fsync(m.dos.textFd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    TextFileFails(m, DosErrorCode(DosOp::Write, errno, {}));
  }
  const int fd = m.dos.textFd;
  m.dos.textFd = -1;
  if (::close(fd) != 0) TextFileFails(m, DosErrorCode(DosOp::Close, errno, {}));
  // Whatever took the name meanwhile is looked at again: a link or special file is never
  // replaced.
  if (const int refusal = NameRefusal(m.dos.textDirFd, m.dos.textName)) TextFileFails(m, refusal);
  if (::renameat(m.dos.textDirFd, m.dos.textTempName.c_str(), m.dos.textDirFd, m.dos.textName.c_str()) != 0) {
    TextFileFails(m, DosErrorCode(DosOp::Close, errno, m.dos.textName));
  }
  m.dos.textTempName.clear();
  ::fsync(m.dos.textDirFd);  // the rename itself on disk; a folder that cannot be synced is no fault
  DiscardTextFile(m.dos);
}

}  // namespace platform
