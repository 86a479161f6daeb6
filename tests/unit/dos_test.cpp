// DOS services on the host: error codes for host failures, the typed name as one host file
// name, buffered text files put in place when complete (names that are no regular file
// refused, failures leaving what was there), record files of any size and the running
// executable, and the heap limit. File tests run in a scratch folder of their own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/dos.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::DosOp;
using testing_support::MachineTest;

// A machine whose current directory is a fresh, empty folder for the length of the test.
class ScratchDirTest : public MachineTest {
 protected:
  // Each test gets its own folder from mkdtemp and becomes the process's current directory, so
  // every relative name the tests and the DOS calls use lands there; the previous directory is
  // kept in previous_ for TearDown.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "dos_test_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so tmpl holds the created folder's real
    // path once this returns non-null.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the folder before removing it, so the process is not left standing in a directory that
    // no longer exists.
    fs::current_path(previous_);
    std::error_code ec;
    // The error_code overload swallows a failed removal instead of throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk before the caller's next line runs.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // Reads to end of file; a name that cannot be opened yields an empty string, because the
    // stream fails at once.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // fs::file_size throws when the name is missing, which fails the test rather than returning a
  // size.
  static std::uintmax_t SizeOf(const std::string& name) { return fs::file_size(name); }

  // Everything in the folder, by name: what each is, with a file's bytes and a link's target.
  static std::map<std::string, std::string> Snapshot() {
    // Only the folder's own entries are listed, not what is inside sub-folders, so comparing two
    // snapshots shows any entry added, removed, changed in kind or in content, or any link given a
    // new target.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      // symlink_status does not follow links, so a link is reported as a link with its target text
      // and the file it points to is never read through it.
      const fs::file_status st = fs::symlink_status(e.path());
      switch (st.type()) {
        case fs::file_type::symlink: out[name] = "link to " + fs::read_symlink(e.path()).string(); break;
        // The bare name works because the scratch folder is the current directory.
        case fs::file_type::regular: out[name] = "file: " + ReadFile(name); break;
        case fs::file_type::directory: out[name] = "folder"; break;
        case fs::file_type::fifo: out[name] = "fifo"; break;
        case fs::file_type::socket: out[name] = "socket"; break;
        default: out[name] = "other"; break;
      }
    }
    return out;
  }

  // What a program run in a child process left: its exit code (nullopt when it was still
  // running after `limit` and was stopped) and its standard output.
  struct ChildRun {
    // Also nullopt when the child died from a signal or the pipe could not be made.
    std::optional<int> code;
    std::string out;
  };
  // Runs `body` as a program in a child process, so that a call that blocks cannot hang the
  // test and a resource limit set there stays there.
  template <typename F>
  ChildRun RunInChild(F body, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The child's captured standard output comes back to the parent through this pipe.
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    // After fork the child has its own copy of the machine, the host and any limits it sets, so
    // nothing it does reaches the parent's state.
    if (pid == 0) {
      ::close(fds[0]);
      // Exit statuses keep only the low 8 bits, hence the mask on the next line; a -1 from
      // RunAsProgram arrives in the parent as 255.
      const int code = RunAsProgram(body);
      const std::string& out = host.stdoutText;
      // 126 marks a child that could not send its output back.
      if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(126);
      ::_exit(code & 0xFF);
    }
    ::close(fds[1]);
    // The parent closes its write end first, so the read loop below sees end of file once the
    // child has exited.
    ChildRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 5 ms rather than blocking in waitpid, so a child stuck in a call such as opening
    // a FIFO cannot outlast the deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        // The killed child has been reaped so no zombie remains; code stays nullopt and out stays
        // empty.
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Output is read only after the child has ended, until end of file.
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Only a normal exit sets code; death by a signal leaves it nullopt.
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
  }

 private:
  // The scratch folder, removed whole in TearDown.
  fs::path dir_;
  // The working directory from before SetUp, put back in TearDown.
  fs::path previous_;
};

// ---- Error codes ---------------------------------------------------------------------------

struct ErrorCase {
  // Becomes the gtest case name through the suite's name lambda and PrintTo.
  const char* name;
  DosOp op;
  // The host errno handed to DosErrorCode.
  int err;
  const char* path;
  // The DOS code the test expects back.
  int code;
};
// Lets gtest print a failing case by its name rather than by the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DosErrors : public ScratchDirTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DosErrors, HostErrorBecomesDosCode) {
  const ErrorCase& c = GetParam();
  // sub exists so the table can tell a missing file in an existing folder, which gives 2, from one
  // in a folder that does not exist, which gives 3, though both report ENOENT.
  fs::create_directory("sub");
  // For Read and Write the path is empty, and the table expects 100 and 101 whatever the errno.
  EXPECT_EQ(platform::DosErrorCode(c.op, c.err, c.path), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosErrors,
    ::testing::Values(ErrorCase{"MissingFileHere", DosOp::Open, ENOENT, "missing.dat", 2},
                      ErrorCase{"MissingFileInExistingDir", DosOp::Open, ENOENT, "sub/missing.dat", 2},
                      ErrorCase{"MissingDirOnOpen", DosOp::Open, ENOENT, "nodir/missing.dat", 3},
                      ErrorCase{"MissingDirOnCreate", DosOp::Create, ENOENT, "nodir/new.txt", 3},
                      ErrorCase{"FileInPath", DosOp::Open, ENOTDIR, "file.txt/x", 3},
                      ErrorCase{"AccessDenied", DosOp::Open, EACCES, "x", 5},
                      ErrorCase{"IsDirectory", DosOp::Create, EISDIR, "sub", 5},
                      ErrorCase{"TooManyFiles", DosOp::Open, EMFILE, "x", 4},
                      ErrorCase{"DiskFull", DosOp::Write, ENOSPC, "", 101},
                      ErrorCase{"WriteIoError", DosOp::Write, EIO, "", 101},
                      ErrorCase{"ReadIoError", DosOp::Read, EIO, "", 100},
                      ErrorCase{"ReadInvalid", DosOp::Read, EINVAL, "", 100}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// ---- Host file names -----------------------------------------------------------------------

struct NameCase {
  const char* name;
  // The name as the program typed it, in its own byte values.
  std::string typed;
  // The UTF-8 name expected on the host.
  std::string host;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class HostNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostNames, OneFileNameInUtf8) { EXPECT_EQ(platform::HostFileName(GetParam().typed), GetParam().host); }

// Slash and backslash both become an underscore, so a typed name stays a single file in the
// current folder and "../../x" cannot climb out of it; each typed byte becomes one UTF-8
// character, so one byte can turn into two or three, and the two typed bytes of BoxDrawing into
// six.
INSTANTIATE_TEST_SUITE_P(
    Table, HostNames,
    ::testing::Values(NameCase{"Plain", "MYAPP.TXT", "MYAPP.TXT"},
                      NameCase{"Slash", "a/b", "a_b"},
                      NameCase{"Backslash", "C:\\APPS\\X", "C:_APPS_X"},
                      NameCase{"ParentEscape", "../../x", ".._.._x"},
                      NameCase{"Accent", "caf\x82", "caf\xC3\xA9"},
                      NameCase{"Smiley", "\x01", "\xE2\x98\xBA"},
                      NameCase{"BoxDrawing", "\xC4\xB3", "\xE2\x94\x80\xE2\x94\x82"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// ---- Text files ----------------------------------------------------------------------------

struct TextCase {
  const char* name;
  // Each entry is given to WriteTextLine in turn.
  std::vector<std::string> lines;
  // The whole file expected on disk after CloseTextFile.
  std::string bytes;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextFile : public ScratchDirTest, public ::testing::WithParamInterface<TextCase> {};

// An existing file of the name is emptied first; each line is its bytes and CR LF.
TEST_P(TextFile, WritesLinesExactly) {
  const TextCase& c = GetParam();
  // 1000 bytes already at the name, so any leftover of the old file would show in what is read
  // back.
  WriteFile("OUT.TXT", std::string(1000, 'o'));
  CreateTextFile("OUT.TXT");
  for (const std::string& line : c.lines) WriteTextLine(line);
  CloseTextFile();
  EXPECT_EQ(ReadFile("OUT.TXT"), c.bytes);
}

// 300 bytes run past the 128-byte buffer seen in the next test, and high bytes in a line are
// written unchanged, unlike high bytes in a file name.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFile,
    ::testing::Values(TextCase{"NoLines", {}, ""},
                      TextCase{"EmptyLine", {""}, "\r\n"},
                      TextCase{"SeveralLines", {"ab", "", "c"}, "ab\r\n\r\nc\r\n"},
                      TextCase{"HighBytesKept", {"\x82\xC4\xFF"}, "\x82\xC4\xFF\r\n"},
                      TextCase{"LongerThanBuffer", {std::string(300, 'L')}, std::string(300, 'L') + "\r\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The bytes go to a file beside the name, in whole buffers; the name appears when the file is
// closed complete.
TEST_F(ScratchDirTest, TextFileReachesDiskInWholeBuffersAndTakesItsNameWhenClosed) {
  // The program writes under another name in the same folder; OUT-style names appear only on
  // close.
  CreateTextFile("BUF.TXT");
  WriteTextLine("hello");
  const auto during = Snapshot();
  ASSERT_EQ(during.size(), 1u);
  // The only entry present is the temporary file the data is going to.
  const std::string temporary = during.begin()->first;
  EXPECT_NE(temporary, "BUF.TXT");
  // "hello" plus CR LF is 7 bytes, under one 128-byte buffer, so nothing has reached the disk yet.
  EXPECT_EQ(SizeOf(temporary), 0u) << "7 bytes wait in the buffer";
  WriteTextLine(std::string(121, 'x'));
  // 7 + 121 + 2 = 130 bytes: one full 128-byte buffer is flushed and 2 bytes wait.
  EXPECT_EQ(SizeOf(temporary), 128u) << "130 bytes: one full buffer written, 2 left";
  EXPECT_FALSE(fs::exists("BUF.TXT"));
  CloseTextFile();
  // Close flushes the last 2 bytes and gives the file its name: 128 + 2 = 130.
  EXPECT_EQ(SizeOf("BUF.TXT"), 130u);
  EXPECT_EQ(Snapshot().size(), 1u) << "the temporary name is gone";
}

TEST_F(ScratchDirTest, TextFileNameBecomesUtf8HostName) {
  // The typed name converts as in the HostNames table, each byte 0x82 becoming two bytes.
  CreateTextFile("\x82t\x82.TXT");
  WriteTextLine("x");
  CloseTextFile();
  EXPECT_EQ(ReadFile("\xC3\xA9t\xC3\xA9.TXT"), "x\r\n");
}

TEST_F(ScratchDirTest, CreatingOverADirectoryIsRuntimeError5) {
  fs::create_directory("OUT.TXT");
  // RunAsProgram returns the runtime error code the program stopped with.
  EXPECT_EQ(RunAsProgram([] { CreateTextFile("OUT.TXT"); }), 5);
  // regex_match needs the whole output to match: four hex digits, a colon, four more, a period and
  // CR LF, with nothing else.
  EXPECT_TRUE(std::regex_match(host.stdoutText, std::regex("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << host.stdoutText;
  // The directory at the name is neither removed nor replaced.
  EXPECT_TRUE(fs::is_directory("OUT.TXT"));
}

// Also for the superuser, whom the host itself would let truncate the file.
TEST_F(ScratchDirTest, CreatingOverAReadOnlyFileIsRuntimeError5AndLeavesItAlone) {
  WriteFile("OUT.TXT", "old\r\n");
  // Read-only for everyone; the comment above notes that root could still truncate it through the
  // host, yet the DOS call must refuse.
  fs::permissions("OUT.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunAsProgram([] { CreateTextFile("OUT.TXT"); }), 5);
  EXPECT_TRUE(std::regex_match(host.stdoutText, std::regex("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << host.stdoutText;
  // Contents unchanged, so the file was neither truncated nor replaced.
  EXPECT_EQ(ReadFile("OUT.TXT"), "old\r\n");
}

// What stands at the name is not a regular file: the program stops with 5 at once (never
// waiting for a FIFO's reader), writes nowhere, and the folder stays exactly as it was, links
// and what they point to included.
struct RefusedNameCase {
  const char* name;
  // Runs in the scratch folder after sub and victim.txt exist, so the links have something to
  // point to.
  std::function<void()> plant;  // puts something at OUT.TXT
};
void PrintTo(const RefusedNameCase& c, std::ostream* os) { *os << c.name; }

class RefusedNames : public ScratchDirTest, public ::testing::WithParamInterface<RefusedNameCase> {};

TEST_P(RefusedNames, StopWith5AndChangeNothing) {
  // sub and victim.txt are targets for the link cases and are also part of the snapshot, so a
  // write through a link would show.
  fs::create_directory("sub");
  WriteFile("victim.txt", "theirs\n");
  GetParam().plant();
  const auto before = Snapshot();
  // Run in a child so that opening a FIFO for writing, which can wait for a reader, is killed at
  // the time limit and shows as a missing code instead of hanging the suite.
  const ChildRun run = RunInChild([] {
    CreateTextFile("OUT.TXT");
    WriteTextLine("Alias         : kestrel");
    CloseTextFile();
  });
  ASSERT_TRUE(run.code.has_value()) << "the program blocked";
  EXPECT_EQ(*run.code, 5);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << run.out;
  // Equal snapshots mean no temporary file was left, no link was retargeted or replaced, and
  // victim.txt still holds its bytes.
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    ::testing::Values(RefusedNameCase{"Fifo", [] { ASSERT_EQ(::mkfifo("OUT.TXT", 0666), 0); }},
                      RefusedNameCase{"Socket",
                                      [] {
                                        // Binding a Unix socket to a relative path puts a socket
                                        // entry at OUT.TXT in the current folder, and the entry
                                        // stays after the descriptor is closed.
                                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                        sockaddr_un addr{};
                                        addr.sun_family = AF_UNIX;
                                        std::strcpy(addr.sun_path, "OUT.TXT");
                                        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                                        ::close(fd);
                                      }},
                      RefusedNameCase{"LinkToAFile", [] { fs::create_symlink("victim.txt", "OUT.TXT"); }},
                      RefusedNameCase{"LinkOutOfTheFolder", [] { fs::create_symlink("../victim.txt", "OUT.TXT"); }},
                      RefusedNameCase{"DanglingLink", [] { fs::create_symlink("../nowhere/OUT.TXT", "OUT.TXT"); }},
                      RefusedNameCase{"LinkToAFolder", [] { fs::create_symlink("sub", "OUT.TXT"); }},
                      RefusedNameCase{"LinkToADevice", [] { fs::create_symlink("/dev/null", "OUT.TXT"); }}),
    [](const ::testing::TestParamInfo<RefusedNameCase>& info) { return std::string(info.param.name); });

// A write that fails (here a file-size limit of 150 bytes) stops the program with 101 and
// leaves the folder as it was: an earlier file of the name whole, no new or cut file.
struct FailedSaveCase {
  // Used as the case name.
  const char* name;
  // nullopt means no OUT.TXT exists before the run.
  std::optional<std::string> earlier;  // OUT.TXT before the program
  int lines;                           // of 50 bytes each; the limit is reached in the last
};
void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class FailedSave : public ScratchDirTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, LeavesWhatWasThere) {
  const FailedSaveCase& c = GetParam();
  if (c.earlier) WriteFile("OUT.TXT", *c.earlier);
  const auto before = Snapshot();
  // The child reads the count from this static; fork gives it the value set just before.
  static int lines;
  lines = c.lines;
  const ChildRun run = RunInChild([] {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process, so the program can stop with 101 itself.
    std::signal(SIGXFSZ, SIG_IGN);
    // Each line is 48 + 2 = 50 bytes; with 6 lines the second buffer flush, at 256 bytes, would
    // take the file past 150 during a write, while with 4 lines (200 bytes) the first flush of 128
    // fits and the 72 bytes flushed at close fail.
    const rlimit limit{150, 150};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CreateTextFile("OUT.TXT");
    // Each line is a different letter, so a partly written file would show which lines reached it.
    for (int i = 0; i < lines; ++i) WriteTextLine(std::string(48, static_cast<char>('a' + i)));
    CloseTextFile();
  });
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 101);
  // rfind with position 0 checks that the output begins with this text.
  EXPECT_EQ(run.out.rfind("Runtime error 101 at ", 0), 0u) << run.out;
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedSave,
    ::testing::Values(FailedSaveCase{"InAWriteWithNoEarlierFile", std::nullopt, 6},
                      FailedSaveCase{"InAWriteOverAnEarlierFile", "Alias         : old\r\n", 6},
                      FailedSaveCase{"AtCloseWithNoEarlierFile", std::nullopt, 4},
                      FailedSaveCase{"AtCloseOverAnEarlierFile", "Alias         : old\r\n", 4}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) { return std::string(info.param.name); });

// A machine that goes away while its program writes (the program was stopped) leaves the
// earlier file and no other.
TEST_F(ScratchDirTest, MachineGoneMidWriteLeavesTheEarlierFile) {
  WriteFile("OUT.TXT", "old\r\n");
  const auto before = Snapshot();
  {
    // A second machine made current in an inner scope, so it is destroyed with its file still
    // open.
    platform::Machine other;
    platform::SetCurrentMachine(&other);
    CreateTextFile("OUT.TXT");
    // 300 bytes, so two full buffers are already on disk in the temporary file.
    WriteTextLine(std::string(300, 'n'));
    EXPECT_EQ(Snapshot().size(), 2u) << "the new file is being written beside the old one";
  }
  // The fixture's machine is made current again before anything else runs, since other no longer
  // exists.
  platform::SetCurrentMachine(&machine);
  // The old file is whole and the temporary is gone.
  EXPECT_EQ(Snapshot(), before);
}

// Two programs writing the same name at once: each close puts one whole file in place, never
// a mixture of the two.
TEST_F(ScratchDirTest, TwoWritersAtOnceLeaveOneWholeFile) {
  // Each machine keeps its own open text file; on switches which one the DOS calls act on.
  platform::Machine first, second;
  auto on = [](platform::Machine& m) { platform::SetCurrentMachine(&m); };
  // 300 and 200 bytes with CR LF, both past one buffer so both are partly on disk before either
  // close, and different in length and letter so a mixture would show.
  const std::string a(298, 'a'), b(198, 'b');
  on(first);
  CreateTextFile("OUT.TXT");
  WriteTextLine(a);
  on(second);
  CreateTextFile("OUT.TXT");
  WriteTextLine(b);
  on(first);
  // The first close puts a's whole file in place while b's is still being written beside it.
  CloseTextFile();
  EXPECT_EQ(ReadFile("OUT.TXT"), a + "\r\n");
  on(second);
  CloseTextFile();
  // The second close replaces the first file whole.
  EXPECT_EQ(ReadFile("OUT.TXT"), b + "\r\n");
  platform::SetCurrentMachine(&machine);
  // No temporary file of either writer remains.
  EXPECT_EQ(Snapshot().size(), 1u);
}

// The file is made as a plain create makes it: read and write for all, less the umask, also
// when it replaces a file of other permissions.
struct ModeCase {
  const char* name;
  // Set for the duration of the run and put back afterwards.
  mode_t umask;
  // Permissions of an OUT.TXT already there, or nullopt for none.
  std::optional<fs::perms> earlier;
  // Permissions expected on the new file.
  fs::perms mode;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class NewFileMode : public ScratchDirTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NewFileMode, IsWhatAPlainCreateGives) {
  const ModeCase& c = GetParam();
  if (c.earlier) {
    WriteFile("OUT.TXT", "old\r\n");
    fs::permissions("OUT.TXT", *c.earlier);
  }
  // umask returns the mask it replaces, so the process mask is restored right after the run and
  // later tests are unaffected.
  const mode_t saved = ::umask(c.umask);
  const int code = RunAsProgram([] {
    CreateTextFile("OUT.TXT");
    WriteTextLine("x");
    CloseTextFile();
  });
  ::umask(saved);
  // -1 is the code these tests expect when the program runs to its end without a runtime error.
  ASSERT_EQ(code, -1) << host.stdoutText;
  EXPECT_EQ(fs::status("OUT.TXT").permissions(), c.mode);
  EXPECT_EQ(ReadFile("OUT.TXT"), "x\r\n");
}

using P = fs::perms;
// Read and write for all is 0666; less 022 gives 0644, less 002 gives 0664, less 077 gives 0600;
// replacing a 0600 file under 002 still gives 0664, not the old file's mode.
INSTANTIATE_TEST_SUITE_P(
    Table, NewFileMode,
    ::testing::Values(ModeCase{"Umask022", 022, std::nullopt, P::owner_read | P::owner_write | P::group_read | P::others_read},
                      ModeCase{"Umask002", 002, std::nullopt,
                               P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
                      ModeCase{"Umask077", 077, std::nullopt, P::owner_read | P::owner_write},
                      ModeCase{"ReplacingAPrivateFile", 002, P::owner_read | P::owner_write,
                               P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// ---- Record files --------------------------------------------------------------------------

class RecordFileTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so DATA.BIN is written inside the scratch folder.
    ScratchDirTest::SetUp();
    std::string bytes;
    // 40 bytes holding 0 to 39, so each byte tells its own offset: with 16-byte records, two whole
    // records and an 8-byte tail.
    for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i);
    WriteFile("DATA.BIN", bytes);
  }
};

TEST_F(RecordFileTest, SizeAndSeekedRead) {
  OpenRecordFile("DATA.BIN", 16);
  // 40 / 16 = 2: the 8-byte tail is not counted as a record.
  EXPECT_EQ(RecordFileSize(), 2);
  std::uint8_t buf[16];
  SeekRecord(1);
  ReadRecord(buf);
  // Record 1 starts at byte 16, so its bytes are 16 to 31.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], 16 + i) << "byte " << i;
  SeekRecord(0);
  ReadRecord(buf);
  EXPECT_EQ(buf[0], 0);
  // The previous read of record 0 left the position at record 1.
  ReadRecord(buf);
  EXPECT_EQ(buf[0], 16) << "a read moves on one record";
  CloseRecordFile();
}

struct RecordFailCase {
  const char* name;
  // Run as the program; it is expected to stop with code.
  std::function<void()> action;
  int code;
};
void PrintTo(const RecordFailCase& c, std::ostream* os) { *os << c.name; }

class RecordFailures : public RecordFileTest, public ::testing::WithParamInterface<RecordFailCase> {};

TEST_P(RecordFailures, StopWithTheDosCode) {
  const RecordFailCase& c = GetParam();
  EXPECT_EQ(RunAsProgram(c.action), c.code);
  // [0-9A-F:]{9} takes the nine characters of the segment:offset address in the runtime error
  // message.
  EXPECT_TRUE(std::regex_match(host.stdoutText,
                               std::regex("Runtime error " + std::to_string(c.code) + " at [0-9A-F:]{9}\\.\r\n")))
      << host.stdoutText;
}

// A shared buffer because the table's lambdas capture nothing.
std::uint8_t g_record[32];  // room for the largest record size used below

// PartialRecord asks for record 2, bytes 32 to 47, of which only 32 to 39 exist; PastTheEnd starts
// at byte 80 of 40; ReadOnAfterLast with 20-byte records reads 0 to 19, then 20 to 39, and the
// third read starts at 40, past the end; all three stop with 100.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordFailures,
    ::testing::Values(RecordFailCase{"MissingFile", [] { OpenRecordFile("NOPE.BIN", 16); }, 2},
                      RecordFailCase{"MissingDirectory", [] { OpenRecordFile("nodir/DATA.BIN", 16); }, 3},
                      RecordFailCase{"NegativeRecord",
                                     [] {
                                       OpenRecordFile("DATA.BIN", 16);
                                       SeekRecord(-1);
                                       ReadRecord(g_record);
                                     },
                                     100},
                      RecordFailCase{"PartialRecord",
                                     [] {
                                       OpenRecordFile("DATA.BIN", 16);
                                       SeekRecord(2);
                                       ReadRecord(g_record);
                                     },
                                     100},
                      RecordFailCase{"PastTheEnd",
                                     [] {
                                       OpenRecordFile("DATA.BIN", 16);
                                       SeekRecord(5);
                                       ReadRecord(g_record);
                                     },
                                     100},
                      RecordFailCase{"ReadOnAfterLast",
                                     [] {
                                       OpenRecordFile("DATA.BIN", 20);
                                       ReadRecord(g_record);
                                       ReadRecord(g_record);
                                       ReadRecord(g_record);
                                     },
                                     100}),
    [](const ::testing::TestParamInfo<RecordFailCase>& info) { return std::string(info.param.name); });

// Files beyond 2 GiB (sparse: only the last block holds data): the count of whole records is
// exact, and the last 104 records read back as written.
struct LargeFileCase {
  const char* name;
  std::int64_t size;
};
void PrintTo(const LargeFileCase& c, std::ostream* os) { *os << c.name; }

class LargeRecordFile : public ScratchDirTest, public ::testing::WithParamInterface<LargeFileCase> {};

// The pattern depends both on the byte and on its 16-byte record number (i >> 4), so a record read
// from the wrong place would not match.
std::uint8_t BlockByte(std::int64_t i) { return static_cast<std::uint8_t>(i * 37 + (i >> 4) * 11 + 5); }

TEST_P(LargeRecordFile, CountsAndReadsTheLastRecords) {
  const std::int64_t size = GetParam().size;
  // The file's size rounded down to whole 16-byte records; the data block ends there.
  const std::int64_t end = size / 16 * 16;
  {
    const int fd = ::open("BIG.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate leaves every byte before the block as a hole that reads as zero.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    std::string block(1664, '\0');
    for (std::int64_t i = 0; i < 1664; ++i) block[static_cast<std::size_t>(i)] = static_cast<char>(BlockByte(i));
    // 1664 = 104 × 16, so the block fills exactly the last 104 whole records.
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), end - 1664), 1664);
    ::close(fd);
  }
  // Captures size by reference; an ASSERT failing inside returns from the lambda, not from the
  // test.
  const int code = RunAsProgram([&] {
    OpenRecordFile("BIG.BIN", 16);
    const std::int64_t n = RecordFileSize();
    // For Above4GiBNotWhole, size is 4 GiB + 1673, which gives 268435456 + 104 records, the last 9
    // bytes not making a record.
    EXPECT_EQ(n, size / 16);
    // n - 104 is the first record of the written block; for that same case it starts at byte 4
    // GiB.
    SeekRecord(n - 104);
    std::uint8_t record[16];
    for (int k = 0; k < 104; ++k) {
      ReadRecord(record);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(record[i], BlockByte(k * 16 + i)) << "record " << k << " byte " << i;
    }
    CloseRecordFile();
  });
  EXPECT_EQ(code, -1) << host.stdoutText;
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// Record offsets pass 2^31 and 2^32 bytes; Exactly32GiB holds 2^31 records and Above64GiB 2^32 +
// 104.
INSTANTIATE_TEST_SUITE_P(
    Table, LargeRecordFile,
    ::testing::Values(LargeFileCase{"Above2GiB", 2 * kGiB + 1664}, LargeFileCase{"Above4GiBNotWhole", 4 * kGiB + 1664 + 9},
                      LargeFileCase{"Exactly32GiB", 32 * kGiB}, LargeFileCase{"Above32GiB", 32 * kGiB + 1664},
                      LargeFileCase{"Above64GiB", 64 * kGiB + 1664}),
    [](const ::testing::TestParamInfo<LargeFileCase>& info) { return std::string(info.param.name); });

// The path this process was started by is read from the running executable, whatever has
// become of the name since; any other path is opened by name.
struct RunningCase {
  const char* name;
  std::function<void()> change;  // done to PROG.BIN after the start
};
void PrintTo(const RunningCase& c, std::ostream* os) { *os << c.name; }

class RunningExecutable : public ScratchDirTest, public ::testing::WithParamInterface<RunningCase> {
 protected:
  // The running executable setting is cleared before the folder goes, so it does not carry into
  // later tests.
  void TearDown() override {
    platform::SetRunningExecutable({});
    ScratchDirTest::TearDown();
  }
};

TEST_P(RunningExecutable, ReadsItsOwnFile) {
  // The first 16 bytes of this very test binary, read through /proc/self/exe.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string own(16, '\0');
  self.read(own.data(), 16);
  const std::int64_t ownRecords = static_cast<std::int64_t>(fs::file_size("/proc/self/exe") / 16);
  // PROG.BIN holds 3 records of 'p' and DATA.BIN 2 of 'd', neither of which the executable's own
  // bytes would match.
  WriteFile("PROG.BIN", std::string(48, 'p'));
  WriteFile("DATA.BIN", std::string(32, 'd'));
  const std::string path = (fs::current_path() / "PROG.BIN").string();
  platform::SetRunningExecutable(path);
  GetParam().change();
  static std::string program;
  // Whatever change did, this same path is opened.
  program = path;
  std::uint8_t record[16];
  const int code = RunAsProgram([&] {
    // The registered path must give the executable's size and first record, not what PROG.BIN now
    // holds or that it is gone.
    OpenRecordFile(program, 16);
    EXPECT_EQ(RecordFileSize(), ownRecords);
    ReadRecord(record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 16), own);
    CloseRecordFile();
    OpenRecordFile("DATA.BIN", 16);
    // DATA.BIN is 32 bytes, so reading it by name gives 2 records.
    EXPECT_EQ(RecordFileSize(), 2) << "another path is opened by name";
    CloseRecordFile();
  });
  EXPECT_EQ(code, -1) << host.stdoutText;
}

// NameGivenToAnotherFile puts a 5-byte file at the name, which opened by name would count as 0
// records.
INSTANTIATE_TEST_SUITE_P(
    Table, RunningExecutable,
    ::testing::Values(RunningCase{"NameKept", [] {}}, RunningCase{"NameRemoved", [] { fs::remove("PROG.BIN"); }},
                      RunningCase{"NameRenamed", [] { fs::rename("PROG.BIN", "MOVED.BIN"); }},
                      RunningCase{"NameGivenToAnotherFile",
                                  [] {
                                    fs::remove("PROG.BIN");
                                    std::ofstream("PROG.BIN") << "short";
                                  }}),
    [](const ::testing::TestParamInfo<RunningCase>& info) { return std::string(info.param.name); });

// ---- Heap ----------------------------------------------------------------------------------

TEST_F(MachineTest, HeapStopsAtItsLimit) {
  // A limit of 1000 bytes for the whole heap.
  machine.dos.heapLimit = 1000;
  EXPECT_NE(HeapAlloc(600), nullptr);
  // 600 + 401 = 1001 exceeds the limit, so this request is refused.
  EXPECT_EQ(HeapAlloc(401), nullptr);
  // A refused request uses nothing: 600 + 400 fills the limit exactly and is allowed, so the limit
  // is inclusive and no overhead is counted against it.
  void* rest = HeapAlloc(400);
  EXPECT_NE(rest, nullptr);
  // With all 1000 bytes in use, even one more byte is refused.
  EXPECT_EQ(HeapAlloc(1), nullptr);
}

}  // namespace
