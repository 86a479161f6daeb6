// WriteOutputFile and PendingOutput: a file is written under a temporary name and renamed over
// its name when complete, so a failure leaves what was there; an inherited descriptor named by
// /dev/stdout, /dev/fd/N or /proc/self/fd/N is written where it stands; other files that are no
// regular files are written directly; a folder or a FIFO without a reader fails at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/frontends/headless/output_file.h"

namespace {

namespace fs = std::filesystem;
using platform::WriteOutputFile;

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "outputfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  std::string Read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The names in the folder, sorted, so that a temporary file left behind shows.
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
  }

  fs::path dir_;
};

TEST_F(OutputFile, ANewFileGetsTheBytesAndTheUsualMode) {
  std::string error;
  ASSERT_TRUE(WriteOutputFile(Path("out.txt"), "hello", error)) << error;
  EXPECT_EQ(Read("out.txt"), "hello");
  EXPECT_EQ(Listing(), "out.txt ");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(Path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFile, AnExistingFileIsReplacedAndKeepsItsMode) {
  Put("out.png", "old contents, longer than the new");
  ::chmod(Path("out.png").c_str(), 0604);
  std::string error;
  ASSERT_TRUE(WriteOutputFile(Path("out.png"), "new", error)) << error;
  EXPECT_EQ(Read("out.png"), "new");
  EXPECT_EQ(Listing(), "out.png ");
  struct stat st {};
  ASSERT_EQ(::stat(Path("out.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(OutputFile, ALinkIsReplacedNeverWrittenThrough) {
  Put("target.txt", "the link's target");
  fs::create_symlink("target.txt", dir_ / "link.txt");
  std::string error;
  ASSERT_TRUE(WriteOutputFile(Path("link.txt"), "new", error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(Read("link.txt"), "new");
  EXPECT_EQ(Read("target.txt"), "the link's target");
}

TEST_F(OutputFile, AnUnfinishedFileLeavesWhatWasThere) {
  Put("out.bin", "old");
  {
    platform::PendingOutput out;
    std::string error;
    ASSERT_TRUE(out.Begin(Path("out.bin"), error)) << error;
    ASSERT_TRUE(out.Write("half of the new", error)) << error;
    EXPECT_NE(out.WritePath(), Path("out.bin"));
    EXPECT_EQ(fs::path(out.WritePath()).parent_path(), dir_) << "the temporary file is beside the file";
    EXPECT_EQ(fs::path(out.WritePath()).extension(), ".bin") << "the ending is kept";
  }  // not committed: a failure on the way
  EXPECT_EQ(Read("out.bin"), "old");
  EXPECT_EQ(Listing(), "out.bin ");
}

TEST_F(OutputFile, WhatCannotTakeAFileFailsAndChangesNothing) {
  fs::create_directory(dir_ / "folder");
  Put("plain", "a file, not a folder");
  for (const std::string name : {"folder", "missing/out.txt", "plain/out.txt", "folder/"}) {
    std::string error;
    EXPECT_FALSE(WriteOutputFile(Path(name), "x", error)) << name;
    EXPECT_EQ(error.find("cannot write " + Path(name)), 0u) << error;
  }
  EXPECT_EQ(Listing(), "folder plain ");
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(OutputFile, DevicesAreWrittenDirectly) {
  std::string error;
  EXPECT_TRUE(WriteOutputFile("/dev/null", "x", error)) << error;
  EXPECT_FALSE(WriteOutputFile("/dev/full", "x", error));
  EXPECT_NE(error.find("cannot write /dev/full: No space left on device"), std::string::npos) << error;
}

TEST_F(OutputFile, AFifoWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string error;
  EXPECT_FALSE(WriteOutputFile(Path("fifo"), "x", error));
  EXPECT_NE(error.find("no process reads it"), std::string::npos) << error;
}

// An inherited descriptor is written where it stands: appended where it was opened to append,
// at its offset otherwise, never truncated.
TEST_F(OutputFile, ADescriptorNameWritesToTheDescriptorAsItIs) {
  struct Case {
    const char* prefix;
    int flags;
    const char* expected;
  };
  for (const Case c : {Case{"/dev/fd/", O_WRONLY | O_APPEND, "before\nnew"}, Case{"/proc/self/fd/", O_WRONLY, "befnew\n"}}) {
    Put("log.txt", "before\n");
    const int fd = ::open(Path("log.txt").c_str(), c.flags);
    ASSERT_GE(fd, 0);
    if (!(c.flags & O_APPEND)) ::lseek(fd, 3, SEEK_SET);
    std::string error;
    EXPECT_TRUE(WriteOutputFile(c.prefix + std::to_string(fd), "new", error)) << error;
    ::close(fd);
    EXPECT_EQ(Read("log.txt"), c.expected) << c.prefix;
  }
  std::string error;
  EXPECT_FALSE(WriteOutputFile("/dev/fd/987", "x", error)) << "a descriptor that is not open";
}

}  // namespace
