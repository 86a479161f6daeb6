// Runs vgarun in a child process inside a fresh scratch folder and collects what it left.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

// Runs `program` with `args` in `dir`; `stdinText` is fed to its standard input. A
// `fileSizeLimit` above 0 caps the size of every file the child writes (a full disk).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const std::string& stdinText = {},
                         long fileSizeLimit = 0);

// vgarun PROGRAM ARGS... in `dir`.
ProcessResult RunVgarun(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::string& stdinText = {}, long fileSizeLimit = 0);

}  // namespace testing_support
