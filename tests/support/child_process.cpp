/*
 * Starts child programs for the tests in two ways. RunTool runs one to the end with standard input
 * from /dev/null, gathering standard output and error through pipes until both close or a deadline
 * passes, then reaps it. BackgroundProcess starts one in a given folder with its output going to
 * files named from a log prefix; it can then be polled, waited on or stopped, and is killed when
 * destroyed. Both give the child the current environment with EnvChanges applied, look the program
 * up on PATH, and put it in its own process group, so a kill sent to the negative pid reaches what
 * it started in that group.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A change with no value removes the variable. Entries without '=' are dropped, a later duplicate
// name overrides an earlier one, and the result comes out sorted by name because of std::map.
std::vector<std::string> Environment(const EnvChanges& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into `strings`, which must outlive them and not grow. The trailing null is
// the terminator execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Follows the shell convention for deaths by signal: SIGKILL (9) gives 128 + 9 = 137.
int StatusToCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// In the child: its own process group, then exec. Only async-signal-safe calls from here on
// except the exec itself.
[[noreturn]] void Exec(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp) {
  ::setpgid(0, 0);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

// A name with a slash is used as given. A name not found on PATH is passed on bare, so execve
// fails and the child exits with 127.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string found = FindOnPath(name);
  return found.empty() ? name : found;
}

}  // namespace

// Uses a default list when PATH is unset and skips empty entries. The first executable that is not
// a folder wins.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
  }
  return {};
}

ToolResult RunTool(const std::vector<std::string>& args, const EnvChanges& env, std::chrono::milliseconds timeout) {
  ToolResult r;
  std::vector<std::string> argvStrings = args;
  std::vector<std::string> envStrings = Environment(env);
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);
  const std::string program = ProgramPath(args.at(0));
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the exec'd program. dup2 clears the flag on the
  // descriptors it makes, so only 1 and 2 stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    Exec(program, argv, envp);
  }
  ::setpgid(pid, pid);  // also from this side, so that the group exists before any kill
  ::close(out[1]);
  ::close(err[1]);
  // With the parent's write ends closed above, a read returns 0 once every holder of the child's
  // end has gone.
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Kills both the group and the child itself. The break leaves unread output behind, and
    // waitpid below then collects the killed child.
    if (left <= 0) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    const int n = ::poll(fds, 2, static_cast<int>(left));
    // A poll interrupted by a signal is retried; any other error stops reading.
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count as readable, so a closed pipe still gets the read that returns 0
      // and is closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  // Retries when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.exitCode = StatusToCode(status);
  return r;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                                     const EnvChanges& env, const std::filesystem::path& logPrefix, int fd3)
    : logPrefix_(logPrefix) {
  std::vector<std::string> argvStrings = args;
  std::vector<std::string> envStrings = Environment(env);
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);
  const std::string program = ProgramPath(args.at(0));
  const std::string outPath = logPrefix.string() + ".out";
  const std::string errPath = logPrefix.string() + ".err";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Every failure in the child exits with 127, the same code as a failed exec.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // If the descriptor is already 3, dup2 would do nothing and leave close-on-exec set, so the
    // flag is cleared instead. Otherwise the dup2 copy is made without the flag.
    if (fd3 >= 0) {
      if (fd3 == 3) {
        ::fcntl(3, F_SETFD, 0);  // keep it across exec
      } else {
        ::dup2(fd3, 3);
      }
    }
    Exec(program, argv, envp);
  }
  ::setpgid(pid_, pid_);
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0 && Running()) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Blocks until the killed child is collected.
    Reap(0);
  }
}

// Once a status is stored, it returns true without waiting again. With WNOHANG, waitpid returns 0
// for a live child, which gives false.
bool BackgroundProcess::Reap(int options) {
  if (status_) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    status_ = StatusToCode(status);
    return true;
  }
  return false;
}

bool BackgroundProcess::Running() { return !Reap(WNOHANG); }

std::optional<int> BackgroundProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // Checks every 20 ms and returns nullopt if the child is still running at the timeout.
  PollUntil(timeout, [this] { return !Running(); }, std::chrono::milliseconds(20));
  return status_;
}

// Sends SIGTERM to the group, waits up to `grace`, then uses SIGKILL.
void BackgroundProcess::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return;
  ::kill(-pid_, SIGTERM);
  if (WaitForExit(grace)) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  Reap(0);
}

std::string BackgroundProcess::Out() const {
  // Reads the file afresh each time, so it shows the output so far while the child runs.
  std::ifstream f(logPrefix_.string() + ".out", std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string BackgroundProcess::Err() const {
  std::ifstream f(logPrefix_.string() + ".err", std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool PollUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done,
               std::chrono::milliseconds interval) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(interval);
  }
  // Checks once more after the deadline, so a zero timeout still calls `done` once.
  return done();
}

}  // namespace testing_support
