// Files the headless runner writes (text screens, pictures, recordings), so that a failure never
// leaves a cut file and never loses what the name held before.
//
// - A name that is free, or holds a regular file (or a link, which is replaced, never written
//   through), is written under a temporary name in the same folder (".NAME.XXXXXX.EXT", the
//   ending kept) and renamed over it when complete. On a failure the temporary file goes and
//   whatever was there stays.
// - A name for a descriptor the process inherited (/dev/stdout, /dev/stderr, /dev/fd/N,
//   /proc/self/fd/N) is written to that descriptor as it is: at its position, appending where
//   it was opened to append, never truncated.
// - Another existing file that is not a regular file (a device such as /dev/null or /dev/full,
//   a FIFO with a reader) is opened and written directly; a FIFO without a reader is a failure,
//   not a wait.
// - A folder is a failure.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A file being written, put in place by Commit. Removed unless committed.
class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Prepares `path`: creates the temporary file, or opens the non-regular file. False with a
  // one-line reason when it cannot.
  bool Begin(const std::string& path, std::string& error);
  // Where a writer that opens the file by name writes: the temporary file, or `path` itself.
  const std::string& WritePath() const { return writePath_; }
  // Writes `bytes` at the end of what was written so far.
  bool Write(std::string_view bytes, std::string& error);
  // Puts the file in place (renames the temporary file over `path`).
  bool Commit(std::string& error);

 private:
  void Discard();
  std::string path_;
  std::string writePath_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool temporary_ = false;
};

// Writes `bytes` as the whole of `path`, as above. False with a one-line reason on failure.
bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace platform
