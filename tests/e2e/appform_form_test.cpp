// The application form run whole: the file it writes, Escape, replacing a file, the artist
// labels, and the faults of the file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/vgarun_process.h"

namespace {

using testing_support::RunVgarun;
using testing_support::ScratchDir;

std::string StatsLine(const std::string& err) {
  const auto at = err.rfind("exit=");
  return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

// Keys that choose a menu item (1 artist, 2 coder), fill the eleven fields and press Enter at
// the final prompt.
std::string Application(int item, const std::vector<std::string>& answers) {
  std::string keys = item == 2 ? "<Down><Enter>" : "<Enter>";
  for (int i = 0; i < 11; ++i) keys += (i < static_cast<int>(answers.size()) ? answers[i] : "") + "<Enter>";
  return keys + "<Enter>";
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> AppFiles(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const auto n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".APP") names.push_back(n);
  }
  return names;
}

TEST(AppformForm, CoderExample) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-", "--stats"}, dir.path(),
                           Application(2, {"kestrel", "KS", "", "", "19"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=512");
  const std::string file = dir.Read("kestrel.APP");
  EXPECT_EQ(file.size(), 211u);
  EXPECT_EQ(file, Lines({"Alias         : kestrel", "Abbrev        : KS", "First Real    : ", "Voice num     : ",
                         "Age           : 19", "Board         : ", "Data phone    : ", "Years BBSing  : ", "",
                         "Years Coding  : ", "Languages [1] : ", "Languages [2] : "}));
}

TEST(AppformForm, ArtistLabelsAndEveryField) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-"}, dir.path(),
                           Application(1, {"Mixed Case.x", "mc", "Ann", "555-0100", "17", "The Board", "555-0199",
                                           "3", "5", "logos", "comics"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Read("Mixed Case.x.APP"),
            Lines({"Alias         : Mixed Case.x", "Abbrev        : mc", "First Real    : Ann",
                   "Voice num     : 555-0100", "Age           : 17", "Board         : The Board",
                   "Data phone    : 555-0199", "Years BBSing  : 3", "", "Years Drawing : 5",
                   "Style of art  : logos", "style [2]     : comics"}));
}

TEST(AppformForm, EscapeInTheAliasWalksAllFieldsAndWritesNothing) {
  ScratchDir dir;
  // Escape in the alias, then ten more fields; the program ends without a final prompt.
  std::string keys = "<Enter>kestrel<Esc>";
  for (int i = 0; i < 10; ++i) keys += "x<Enter>";
  const auto r = RunVgarun({"appform", "--keys", "-", "--stats"}, dir.path(), keys);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=384");
  EXPECT_TRUE(AppFiles(dir).empty());
}

TEST(AppformForm, SecondRunReplacesTheFile) {
  ScratchDir dir;
  ASSERT_EQ(RunVgarun({"appform", "--keys", "-"}, dir.path(),
                      Application(1, {"kestrel", "KS", "a long first answer"}))
                .exitCode,
            0);
  ASSERT_EQ(RunVgarun({"appform", "--keys", "-"}, dir.path(), Application(2, {"kestrel"})).exitCode, 0);
  EXPECT_EQ(dir.Read("kestrel.APP").size(), 207u);
}

TEST(AppformForm, PathInTheAliasStaysInTheCurrentFolder) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "sub");
  const auto r1 = RunVgarun({"appform", "--keys", "-"}, dir.path() / "sub", Application(2, {"../up"}));
  const auto r2 = RunVgarun({"appform", "--keys", "-"}, dir.path() / "sub", Application(2, {"a\\b"}));
  EXPECT_EQ(r1.exitCode, 0);
  EXPECT_EQ(r2.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / ".._up.APP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "a_b.APP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "up.APP"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u8"Alias         : ../up")),
            dir.Read("sub/.._up.APP").substr(0, 21));
}

TEST(AppformForm, NameTakenByADirectoryStopsWith5) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "kestrel.APP");
  const auto r = RunVgarun({"appform", "--keys", "-", "--text", "end.txt"}, dir.path(), Application(2, {"kestrel"}));
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out.rfind("Runtime error 5 at ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 3), ".\r\n");
  // No prompt and no credits: the message stands over the final screen.
  EXPECT_EQ(dir.Read("end.txt").find("Coding by"), std::string::npos);
}

TEST(AppformForm, FullDiskStopsWith101) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-"}, dir.path(), Application(2, {"kestrel", "KS", "", "", "19"}),
                           /*fileSizeLimit=*/150);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.out.rfind("Runtime error 101 at ", 0), 0u) << r.out;
  const std::string file = dir.Read("kestrel.APP");
  EXPECT_LE(file.size(), 150u);
  EXPECT_EQ(file.substr(0, 25), "Alias         : kestrel\r\n");
}

}  // namespace
