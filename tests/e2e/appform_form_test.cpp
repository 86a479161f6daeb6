// The application form run whole: the file it writes, Escape, replacing a file, the artist
// labels, and the faults of the file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/vgarun_process.h"

namespace {

using testing_support::BackgroundProcess;
using testing_support::RunVgarun;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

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

// Everything under `root`, by path: what each is, with a file's bytes and a link's target.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    const fs::file_status st = fs::symlink_status(it->path());
    if (st.type() == fs::file_type::symlink) {
      out[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (st.type() == fs::file_type::regular) {
      std::ifstream f(it->path(), std::ios::binary);
      out[name] = "file: " + std::string(std::istreambuf_iterator<char>(f), {});
    } else {
      out[name] = st.type() == fs::file_type::directory ? "folder" : "special";
    }
  }
  return out;
}

// A full disk (here a file-size limit) stops the program with 101 and leaves the folder as it
// was: no cut file, and an application saved before stays whole.
class FailedSave : public ::testing::TestWithParam<bool> {};

TEST_P(FailedSave, StopsWith101AndLeavesWhatWasThere) {
  ScratchDir dir;
  const bool earlier = GetParam();
  if (earlier) {
    const auto first = RunVgarun({"appform", "--keys", "-"}, dir.path(), Application(1, {"kestrel", "AB", "an earlier one"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
  }
  const auto before = Tree(dir.path());
  const auto r = RunVgarun({"appform", "--keys", "-"}, dir.path(), Application(2, {"kestrel", "KS", "", "", "19"}),
                           /*fileSizeLimit=*/150);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.out.rfind("Runtime error 101 at ", 0), 0u) << r.out;
  EXPECT_EQ(Tree(dir.path()), before);
  if (earlier) {
    EXPECT_NE(dir.Read("kestrel.APP").find("First Real    : an earlier one\r\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OverAnEarlierApplication" : "NoEarlierApplication");
                         });

// The application's name is taken by a link or by something that is no regular file: the
// program stops with 5 at once (a FIFO never makes it wait) and nothing changes, neither the
// link nor what it points to. The program runs in here/, beside a file of someone else's.
struct PlantedCase {
  const char* name;
  std::function<void(const fs::path& app)> plant;
};
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedName : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedName, StopsWith5AndChangesNothing) {
  ScratchDir dir, logs;
  fs::create_directory(dir / "here");
  dir.Write("theirs.txt", "not an application\n");
  dir.Write("keys.txt", Application(2, {"kestrel"}));
  GetParam().plant(dir / "here" / "kestrel.APP");
  const auto before = Tree(dir.path());
  BackgroundProcess run({VGARUN_PATH, "appform", "--keys", "../keys.txt"}, dir / "here", {}, logs / "run");
  const auto code = run.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "the program still runs";
  EXPECT_EQ(*code, 5) << run.Err();
  EXPECT_EQ(run.Out().rfind("Runtime error 5 at ", 0), 0u) << run.Out();
  EXPECT_EQ(Tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedName,
    ::testing::Values(PlantedCase{"Fifo", [](const fs::path& app) { ASSERT_EQ(::mkfifo(app.c_str(), 0666), 0); }},
                      PlantedCase{"LinkOutOfTheFolder", [](const fs::path& app) { fs::create_symlink("../theirs.txt", app); }},
                      PlantedCase{"DanglingLink", [](const fs::path& app) { fs::create_symlink("../anything", app); }}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
