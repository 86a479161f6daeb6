/*
 * Reads a key script from text given whole or from a descriptor, parsing keys only as the run asks
 * for them. Peek drives a KeyScriptParser and calls Fill for one more piece whenever the parser
 * answers NeedMore; Take drops the held key so the next Peek parses on. CheckAhead runs its own
 * parser over a source that can be read twice, using pread from the saved start offset, so the
 * live reader's position and parser are left as they were. Both paths fail once the bytes read
 * pass kLongestKeyScript.
 */
#include "platform/frontends/headless/key_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Each read asks for at most this many bytes.
constexpr std::size_t kPiece = 64 * 1024;

// kLongestKeyScript >> 20 turns bytes back into MiB: 64 << 20 gives 64, so the message reads
// "longer than 64 MiB (67108864 bytes)".
std::string TooLong() {
  return "the script is longer than " + std::to_string(kLongestKeyScript >> 20) + " MiB (" +
         std::to_string(kLongestKeyScript) + " bytes)";
}

}  // namespace

// The text is ended at once, so the parser never answers NeedMore and Peek never reaches Fill with
// no descriptor.
KeyScriptReader::KeyScriptReader(std::string_view text) : text_(text) {
  parser_.Feed(text_);
  parser_.EndInput();
}

// start_ is the offset where the script begins, even when the descriptor was already moved past
// earlier data; 0 if lseek fails.
KeyScriptReader::KeyScriptReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
    start_ = ::lseek(fd_, 0, SEEK_CUR);
    if (start_ < 0) start_ = 0;
  }
}

// Only a descriptor that Open opened is closed here; standard input and descriptors handed to the
// constructor stay open.
KeyScriptReader::~KeyScriptReader() {
  if (ownsFd_) ::close(fd_);
}

std::unique_ptr<KeyScriptReader> KeyScriptReader::Open(const std::string& path, std::string& error) {
  const bool standardInput = path == "-";
  const std::string shown = standardInput ? "standard input" : path;
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // A directory opens with O_RDONLY but holds no script, so it is refused now; a failed fstat
  // leaves st zeroed, so errno is reported then.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = "cannot read " + shown + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    if (!standardInput) ::close(fd);
    return nullptr;
  }
  auto reader = std::make_unique<KeyScriptReader>(fd, shown);
  // Set after construction, since the constructor leaves ownsFd_ false.
  reader->ownsFd_ = !standardInput;
  return reader;
}

std::string KeyScriptReader::Described(const std::string& fault) const {
  return name_.empty() ? "key script: " + fault : "key script (" + name_ + "): " + fault;
}

std::string KeyScriptReader::CheckAhead() {
  // Caches an empty answer too, so the source is read through at most once.
  if (!checked_) checked_ = ReadThrough();
  return *checked_;
}

std::string KeyScriptReader::ReadThrough() const {
  KeyScriptParser check;
  if (fd_ < 0) {
    check.Feed(text_);
    check.EndInput();
  } else if (!regular_) {
    // A pipe or terminal is not read ahead: no fault is known yet.
    return {};
  }
  std::string piece(kPiece, '\0');
  std::uint64_t offset = 0;
  for (ScriptKey key;;) {
    switch (check.Next(key)) {
      case KeyScriptParser::Result::Key: continue;
      case KeyScriptParser::Result::End: return {};
      case KeyScriptParser::Result::Fault: return Described(check.Fault());
      case KeyScriptParser::Result::NeedMore: break;
    }
    // pread does not move the descriptor's position, which Fill's read() relies on.
    const ssize_t n = ::pread(fd_, piece.data(), piece.size(), start_ + static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Described("cannot read " + name_ + ": " + std::strerror(errno));
    if (n == 0) {
      check.EndInput();
      continue;
    }
    offset += static_cast<std::uint64_t>(n);
    // A file of exactly 64 MiB passes; one more byte fails.
    if (offset > kLongestKeyScript) return Described(TooLong());
    check.Feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
}

bool KeyScriptReader::Fill(bool wait) {
  for (;;) {
    if (!wait) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return false;
    }
    piece_.resize(kPiece);
    // Capped so the read that crosses the limit stops one byte past it: with read_ at the limit
    // minus 10, want is 11, enough to notice the overflow without reading on.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, kLongestKeyScript + 1 - read_));
    const ssize_t n = ::read(fd_, piece_.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever opened it.
      if (!wait) return false;
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0) throw KeyScriptFault{Described("cannot read " + name_ + ": " + std::strerror(errno))};
    // End of input lets the parser turn a held-back partial character or name into End or a fault,
    // so this counts as progress.
    if (n == 0) {
      parser_.EndInput();
      return true;
    }
    read_ += static_cast<std::uint64_t>(n);
    if (read_ > kLongestKeyScript) throw KeyScriptFault{Described(TooLong())};
    parser_.Feed(std::string_view(piece_.data(), static_cast<std::size_t>(n)));
    return true;
  }
}

const ScriptKey* KeyScriptReader::Peek(bool wait) {
  // Repeated Peeks without Take return the same key.
  if (hasNext_) return &next_;
  if (ended_) return nullptr;
  bool readOnce = false;
  for (;;) {
    switch (parser_.Next(next_)) {
      case KeyScriptParser::Result::Key: hasNext_ = true; return &next_;
      case KeyScriptParser::Result::End: ended_ = true; return nullptr;
      case KeyScriptParser::Result::Fault: throw KeyScriptFault{Described(parser_.Fault())};
      case KeyScriptParser::Result::NeedMore: break;
    }
    // A regular file never makes a read wait: it is read as far as the next key, always, so
    // that a run from a file goes the same way every time.
    const bool block = wait || regular_;
    // Without blocking, one read per call at most: if that piece still ends before a key, the
    // caller gets null instead of polling on.
    if (!block && readOnce) return nullptr;
    if (!Fill(block)) return nullptr;
    readOnce = true;
  }
}

}  // namespace platform
