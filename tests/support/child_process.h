// Children that run beside a test: short-lived tools whose output is collected through pipes,
// and programs left running in the background while the test talks to them. Every child runs
// in a process group of its own, so that stopping it stops whatever it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Changes to the test's own environment for a child: a value sets the variable, nullopt
// removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The full path of `name` found on PATH; empty when it is nowhere.
std::string FindOnPath(const std::string& name);

struct ToolResult {
  int exitCode = -1;  // 128 + signal number when killed
  bool timedOut = false;
  std::string out, err;
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null and waits for it; killed
// when it runs longer than `timeout`.
ToolResult RunTool(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds timeout);

class BackgroundProcess {
 public:
  // Starts argv[0] (looked up on PATH) in `dir`, standard input from /dev/null, standard output
  // and error into `logPrefix`.out and `logPrefix`.err. `fd3`, when not -1, is handed to the
  // child as its descriptor 3.
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir, const EnvChanges& env,
                    const std::filesystem::path& logPrefix, int fd3 = -1);
  // Kills the child's process group if it still runs, and reaps the child.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The exit status (128 + signal number when killed) once the child has ended within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // SIGTERM to the process group, SIGKILL when it has not ended after `grace`.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  std::string Out() const;
  std::string Err() const;

 private:
  bool Reap(int options);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path logPrefix_;
};

// Calls `done` every `interval` until it returns true (then true) or `timeout` has passed (then
// false, after one last call).
bool PollUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done,
               std::chrono::milliseconds interval = std::chrono::milliseconds(50));

}  // namespace testing_support
