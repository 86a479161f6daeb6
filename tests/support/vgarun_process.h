// Runs vgarun in a child process inside a fresh scratch folder and collects what it left.
#pragma once

#include <chrono>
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

// Runs `program` with `args` in `dir`, its standard input a pipe the test keeps open, as a live
// producer does: `first` is written at once and, when `again` is not empty, `again` over and
// over for as long as the child reads. The pipe is closed only after the child has ended, or
// after `timeout` (the child is then killed and `timedOut` set). The variables named in `unset`
// are taken out of the child's environment.
struct LiveResult : ProcessResult {
  bool timedOut = false;
};
LiveResult RunWithLiveInput(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, const std::string& first, const std::string& again,
                            std::chrono::milliseconds timeout, const std::vector<std::string>& unset = {});

// vgarun PROGRAM ARGS... in `dir`.
ProcessResult RunVgarun(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::string& stdinText = {}, long fileSizeLimit = 0);

// What a front-end hands back to the terminal after a normal end, as plain text: the rows of a
// text screen (`screenText`, 25 lines as vgarun --text writes them) below the first, trailing
// spaces and blank rows at either end left out, each ending in a new line.
std::string RowsBelowFirst(const std::string& screenText);

// A key script as the keys a person would press: named keys ("Enter", "Down", "C-c") and runs
// of typed characters, in order.
struct ScriptKey {
  bool named = false;
  std::string text;
};
std::vector<ScriptKey> SplitKeyScript(const std::string& script);

// What vgarun shows once `program` has taken the key script `keys` and waits for the next key.
struct WaitingScreen {
  long retrace = -1;              // the retrace at which the program waits
  std::vector<std::string> pngs;  // the pictures (PNG files) of four retraces 16 apart, from 8
                                  // retraces on: both phases of the cursor's blink and of
                                  // blinking characters
  std::string text;               // the text screen, 25 lines of UTF-8
  std::string error;              // empty when both runs went as expected
};
WaitingScreen ScreenWhileWaiting(const std::string& program, const std::string& keys,
                                 const std::filesystem::path& dir);

}  // namespace testing_support
