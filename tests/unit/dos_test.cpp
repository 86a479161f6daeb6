// DOS services on the host: error codes for host failures, the typed name as one host file
// name, buffered text files, record files and the heap limit. File tests run in a scratch
// folder of their own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "dos_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::uintmax_t SizeOf(const std::string& name) { return fs::file_size(name); }

 private:
  fs::path dir_;
  fs::path previous_;
};

// ---- Error codes ---------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  DosOp op;
  int err;
  const char* path;
  int code;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DosErrors : public ScratchDirTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DosErrors, HostErrorBecomesDosCode) {
  const ErrorCase& c = GetParam();
  fs::create_directory("sub");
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
  std::string typed;
  std::string host;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class HostNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostNames, OneFileNameInUtf8) { EXPECT_EQ(platform::HostFileName(GetParam().typed), GetParam().host); }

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
  std::vector<std::string> lines;
  std::string bytes;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextFile : public ScratchDirTest, public ::testing::WithParamInterface<TextCase> {};

// An existing file of the name is emptied first; each line is its bytes and CR LF.
TEST_P(TextFile, WritesLinesExactly) {
  const TextCase& c = GetParam();
  WriteFile("OUT.TXT", std::string(1000, 'o'));
  CreateTextFile("OUT.TXT");
  for (const std::string& line : c.lines) WriteTextLine(line);
  CloseTextFile();
  EXPECT_EQ(ReadFile("OUT.TXT"), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextFile,
    ::testing::Values(TextCase{"NoLines", {}, ""},
                      TextCase{"EmptyLine", {""}, "\r\n"},
                      TextCase{"SeveralLines", {"ab", "", "c"}, "ab\r\n\r\nc\r\n"},
                      TextCase{"HighBytesKept", {"\x82\xC4\xFF"}, "\x82\xC4\xFF\r\n"},
                      TextCase{"LongerThanBuffer", {std::string(300, 'L')}, std::string(300, 'L') + "\r\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(ScratchDirTest, TextFileReachesDiskInWholeBuffers) {
  CreateTextFile("BUF.TXT");
  WriteTextLine("hello");
  EXPECT_EQ(SizeOf("BUF.TXT"), 0u) << "7 bytes wait in the buffer";
  WriteTextLine(std::string(121, 'x'));
  EXPECT_EQ(SizeOf("BUF.TXT"), 128u) << "130 bytes: one full buffer written, 2 left";
  CloseTextFile();
  EXPECT_EQ(SizeOf("BUF.TXT"), 130u);
}

TEST_F(ScratchDirTest, TextFileNameBecomesUtf8HostName) {
  CreateTextFile("\x82t\x82.TXT");
  WriteTextLine("x");
  CloseTextFile();
  EXPECT_EQ(ReadFile("\xC3\xA9t\xC3\xA9.TXT"), "x\r\n");
}

TEST_F(ScratchDirTest, CreatingOverADirectoryIsRuntimeError5) {
  fs::create_directory("OUT.TXT");
  EXPECT_EQ(RunAsProgram([] { CreateTextFile("OUT.TXT"); }), 5);
  EXPECT_TRUE(std::regex_match(host.stdoutText, std::regex("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << host.stdoutText;
  EXPECT_TRUE(fs::is_directory("OUT.TXT"));
}

// Also for the superuser, whom the host itself would let truncate the file.
TEST_F(ScratchDirTest, CreatingOverAReadOnlyFileIsRuntimeError5AndLeavesItAlone) {
  WriteFile("OUT.TXT", "old\r\n");
  fs::permissions("OUT.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunAsProgram([] { CreateTextFile("OUT.TXT"); }), 5);
  EXPECT_TRUE(std::regex_match(host.stdoutText, std::regex("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << host.stdoutText;
  EXPECT_EQ(ReadFile("OUT.TXT"), "old\r\n");
}

// ---- Record files --------------------------------------------------------------------------

class RecordFileTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i);
    WriteFile("DATA.BIN", bytes);
  }
};

TEST_F(RecordFileTest, SizeAndSeekedRead) {
  OpenRecordFile("DATA.BIN", 16);
  EXPECT_EQ(RecordFileSize(), 2);
  std::uint8_t buf[16];
  SeekRecord(1);
  ReadRecord(buf);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], 16 + i) << "byte " << i;
  SeekRecord(0);
  ReadRecord(buf);
  EXPECT_EQ(buf[0], 0);
  ReadRecord(buf);
  EXPECT_EQ(buf[0], 16) << "a read moves on one record";
  CloseRecordFile();
}

struct RecordFailCase {
  const char* name;
  std::function<void()> action;
  int code;
};
void PrintTo(const RecordFailCase& c, std::ostream* os) { *os << c.name; }

class RecordFailures : public RecordFileTest, public ::testing::WithParamInterface<RecordFailCase> {};

TEST_P(RecordFailures, StopWithTheDosCode) {
  const RecordFailCase& c = GetParam();
  EXPECT_EQ(RunAsProgram(c.action), c.code);
  EXPECT_TRUE(std::regex_match(host.stdoutText,
                               std::regex("Runtime error " + std::to_string(c.code) + " at [0-9A-F:]{9}\\.\r\n")))
      << host.stdoutText;
}

std::uint8_t g_record[32];  // room for the largest record size used below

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

// ---- Heap ----------------------------------------------------------------------------------

TEST_F(MachineTest, HeapStopsAtItsLimit) {
  machine.dos.heapLimit = 1000;
  EXPECT_NE(HeapAlloc(600), nullptr);
  EXPECT_EQ(HeapAlloc(401), nullptr);
  void* rest = HeapAlloc(400);
  EXPECT_NE(rest, nullptr);
  EXPECT_EQ(HeapAlloc(1), nullptr);
}

}  // namespace
