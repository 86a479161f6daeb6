/*
 * Runs child programs for the tests in a given folder. RunProcess feeds fixed input through a
 * file, and RunWithLiveInput feeds a pipe while polling for exit and a deadline. Both collect
 * standard output and error through hidden files there and then delete them. ScreenWhileWaiting
 * runs vgarun twice: once to find the retrace where the program waits, then to capture text and
 * pictures there.
 */
#include "support/vgarun_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vgatest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the created path is read back from templ.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Restore permissions a test may have taken away so that the folder can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(path_ / name, std::ios::binary);
  f << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {
// In a forked child: becomes `program` with `args`, or ends with 127.
[[noreturn]] void ExecOrExit(const std::string& program, const std::vector<std::string>& args) {
  // The program path doubles as argv[0]; args follow, and a null pointer ends the array that execv
  // expects.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const std::string& stdinText, long fileSizeLimit) {
  const auto outPath = dir / ".stdout";
  const auto errPath = dir / ".stderr";
  const auto inPath = dir / ".stdin";
  {
    std::ofstream in(inPath, std::ios::binary);
    in << stdinText;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // A write past fileSizeLimit bytes raises SIGXFSZ, which by default kills the child, giving
    // exit code 128 plus that signal; 0 or less leaves the limit as inherited.
    if (fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ExecOrExit(program, args);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  std::filesystem::remove(inPath);
  return r;
}

LiveResult RunWithLiveInput(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, const std::string& first, const std::string& again,
                            std::chrono::milliseconds timeout, const std::vector<std::string>& unset) {
  const auto outPath = dir / ".stdout";
  const auto errPath = dir / ".stderr";
  // A write to the pipe after the child has gone must fail, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fds[0], 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    for (const auto& name : unset) ::unsetenv(name.c_str());
    ExecOrExit(program, args);
  }
  ::close(fds[0]);
  const int in = fds[1];
  std::string pending = first;
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
  LiveResult r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    // The producer writes as fast as the child reads: a pipe's worth at a time.
    while (!again.empty() && pending.size() < 65536) pending += again;
    if (!pending.empty()) {
      const ssize_t n = ::write(in, pending.data(), pending.size());
      // A partial write sends the rest next round; a full pipe returns -1 with EAGAIN and leaves
      // pending as it is.
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno == EPIPE) pending.clear();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(in);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return r;
}

ProcessResult RunVgarun(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::string& stdinText, long fileSizeLimit) {
  return RunProcess(VGARUN_PATH, args, dir, stdinText, fileSizeLimit);
}

// Drops the first screen row, strips trailing spaces and drops blank rows at both ends: the rows
// Title, blank, "A  ", B, blank give "A\nB\n".
std::string RowsBelowFirst(const std::string& screenText) {
  std::vector<std::string> rows;
  std::istringstream in(screenText);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  // Starting at 1 skips row 0; empty input leaves first above last and returns an empty string.
  std::size_t first = 1, last = rows.size();
  while (first < last && rows[first].empty()) ++first;
  while (last > first && rows[last - 1].empty()) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += rows[i] + "\n";
  return out;
}

std::vector<ScriptKey> SplitKeyScript(const std::string& script) {
  std::vector<ScriptKey> keys;
  std::size_t i = 0;
  while (i < script.size()) {
    const auto close = script.find('>', i);
    // A '<' with no '>' anywhere after it is typed as a character; <lt> types a '<', and any other
    // <name> becomes a named key.
    if (script[i] == '<' && close != std::string::npos) {
      const std::string name = script.substr(i + 1, close - i - 1);
      if (name == "lt") {
        if (keys.empty() || keys.back().named) keys.push_back({false, ""});
        keys.back().text += '<';
      } else {
        keys.push_back({true, name});
      }
      i = close + 1;
    } else {
      // Newlines only lay out the script; other characters join the current text run, so
      // "ab<Enter>c<lt>d" gives text ab, the key Enter, then text c<d.
      if (script[i] != '\n') {
        if (keys.empty() || keys.back().named) keys.push_back({false, ""});
        keys.back().text += script[i];
      }
      ++i;
    }
  }
  return keys;
}

WaitingScreen ScreenWhileWaiting(const std::string& program, const std::string& keys,
                                 const std::filesystem::path& dir) {
  WaitingScreen w;
  // First run: the script runs out where the program waits, and --stats says at which retrace.
  const ProcessResult first = RunVgarun({program, "--keys", "-", "--stats"}, dir, keys);
  // rfind takes the last such marker; 18 is the marker's length, so the number starts right after
  // it.
  const auto at = first.err.rfind("exit=124 retraces=");
  if (first.exitCode != 124 || at == std::string::npos) {
    w.error = "the program did not wait for a key after the script (exit " + std::to_string(first.exitCode) +
              "): " + first.err;
    return w;
  }
  w.retrace = std::stol(first.err.substr(at + 18));
  // Second run: the same keys, pictures and text while it waits, then Ctrl-Break to end it.
  std::vector<std::string> args = {program, "--keys", "-", "--text-at", std::to_string(w.retrace + 8) + ":wait.txt"};
  // With retrace 1000: text at 1008, pictures at 1008, 1024, 1040 and 1056, and Ctrl-Break queued
  // at 1072.
  for (int k = 0; k < 4; ++k) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(w.retrace + 8 + 16 * k) + ":wait" + std::to_string(k) + ".png");
  }
  const ProcessResult second =
      RunVgarun(args, dir, keys + "<at " + std::to_string(w.retrace + 72) + "><C-Break>");
  // Reads a file that vgarun wrote, then deletes it; a missing file reads as an empty string.
  auto take = [&dir](const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    std::error_code ec;
    std::filesystem::remove(dir / name, ec);
    return s.str();
  };
  w.text = take("wait.txt");
  for (int k = 0; k < 4; ++k) w.pngs.push_back(take("wait" + std::to_string(k) + ".png"));
  for (const auto& png : w.pngs) {
    // Any empty picture, or empty text, counts as a failure.
    if (png.empty() || w.text.empty()) w.error = "vgarun wrote no pictures while the program waited: " + second.err;
  }
  return w;
}

}  // namespace testing_support
