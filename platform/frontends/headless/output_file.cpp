/*
 * Writes an output under a name: a hidden temporary file beside it is written and then renamed
 * over the name, so the name never holds a half-written file. Begin picks the target: a name for
 * an inherited descriptor (/dev/stdout, /dev/fd/N) and an existing non-regular file such as a FIFO
 * are written directly, anything else goes through the temporary file. Calls go Begin, Write any
 * number of times, then Commit; Discard, also run by the destructor and by a failing Commit,
 * closes an owned descriptor and removes the temporary file.
 */
#include "platform/frontends/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

// The descriptor a name stands for, or -1.
int InheritedDescriptor(std::string_view path) {
  // These names stand for descriptors the process already has: nothing is opened, and they are
  // never closed here.
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = path.substr(prefix.size());
    int fd = -1;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    // The digits must be all of the rest: "/dev/fd/" or "/dev/fd/3x" give -1 and are then treated
    // as ordinary paths.
    if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size()) return fd;
  }
  return -1;
}

std::string Failure(const std::string& path, int error) {
  // ENXIO is what a non-blocking open of a FIFO with no reader gives.
  return "cannot write " + path + ": " + (error == ENXIO ? "no process reads it" : std::strerror(error));
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is set and put back at once; with a mask of
  // 022, 0666 becomes 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PendingOutput::~PendingOutput() { Discard(); }

// Move assignment takes over the descriptor and temporary file and leaves `other` owning nothing,
// so only one object discards them.
PendingOutput::PendingOutput(PendingOutput&& other) noexcept { *this = std::move(other); }

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    writePath_ = std::move(other.writePath_);
    fd_ = other.fd_;
    ownsFd_ = other.ownsFd_;
    temporary_ = other.temporary_;
    other.fd_ = -1;
    other.ownsFd_ = other.temporary_ = false;
  }
  return *this;
}

void PendingOutput::Discard() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (temporary_) ::unlink(writePath_.c_str());
  fd_ = -1;
  ownsFd_ = temporary_ = false;
}

bool PendingOutput::Begin(const std::string& path, std::string& error) {
  Discard();
  path_ = writePath_ = path;
  if (path.empty()) {
    error = "an output needs a file name";
    return false;
  }
  if (const int fd = InheritedDescriptor(path); fd >= 0) {
    // Claims the descriptor only if it is open; a closed one fails now with EBADF's message.
    if (::fcntl(fd, F_GETFL) < 0) {
      error = Failure(path, errno);
      return false;
    }
    fd_ = fd;
    return true;
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = Failure(path, EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // Not opened to wait for a FIFO's reader: no reader is a failure at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = Failure(path, errno);
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    ownsFd_ = true;
    return true;
  }
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  // A path ending in "/", "." or ".." names no file to replace.
  if (name.empty() || name == "." || name == "..") {
    error = Failure(path, EISDIR);
    return false;
  }
  // The ending is kept, so that a writer choosing its format by the name (a recording) finds
  // it on the temporary file too.
  const std::string ending = p.has_stem() ? p.extension().string() : std::string();
  const std::string stem = name.substr(0, name.size() - ending.size());
  const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
  // For "out/run.png": folder "out/", stem "run", ending ".png", so temp is "out/.run.XXXXXX.png";
  // mkostemps replaces the six X and is told the ending's length.
  std::string temp = folder + "." + stem + ".XXXXXX" + ending;
  const int fd = ::mkostemps(temp.data(), static_cast<int>(ending.size()), O_CLOEXEC);
  if (fd < 0) {
    error = Failure(path, errno);
    return false;
  }
  // The file gets the mode the name's file had, or the mode a new file gets.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
  fd_ = fd;
  ownsFd_ = temporary_ = true;
  writePath_ = temp;
  return true;
}

bool PendingOutput::Write(std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes is reported as ENOSPC so the loop cannot spin.
      error = Failure(path_, n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PendingOutput::Commit(std::string& error) {
  if (ownsFd_) {
    const int fd = fd_;
    // Cleared before close so a Discard after a failed close does not close it again.
    fd_ = -1;
    ownsFd_ = false;
    // close can report a write that failed late, so it fails the commit.
    if (::close(fd) != 0) {
      error = Failure(path_, errno);
      Discard();
      return false;
    }
  }
  if (temporary_) {
    // rename replaces the name in one step; on failure Discard removes the temporary file and the
    // old file stays.
    if (::rename(writePath_.c_str(), path_.c_str()) != 0) {
      error = Failure(path_, errno);
      Discard();
      return false;
    }
    temporary_ = false;
  }
  // An inherited descriptor is forgotten, not closed.
  fd_ = -1;
  return true;
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
  PendingOutput out;
  // If any step fails, the destructor's Discard removes the temporary file.
  return out.Begin(path, error) && out.Write(bytes, error) && out.Commit(error);
}

}  // namespace platform
