// The Debian package that package_build made with cpack, taken apart with dpkg-deb: its control
// fields, the files it installs, and the installed programs run from a scratch root, appform
// showing its own typeface from the font block at the end of its installed program file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/vgarun_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::RunVgarun;
using testing_support::ScratchDir;

// The title screen, faded in, with the program's typeface in the character generator.
constexpr const char* kTitleShot = "160:title.png";

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The package package_build left: the only appform_VERSION_*.deb in its folder.
std::string PackagePath() {
  const std::string prefix = std::string(PACKAGE_NAME) + "_" + PACKAGE_VERSION + "_";
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PACKAGE_DIR, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".deb") found.push_back(e.path().string());
  }
  return found.size() == 1 ? found[0] : std::string();
}

ProcessResult Tool(const std::vector<std::string>& args, const fs::path& dir) {
  return RunProcess("/usr/bin/env", args, dir);
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = PackagePath();
    ASSERT_NE(deb_, "") << "no single " << PACKAGE_NAME << "_" << PACKAGE_VERSION << "_*.deb in " << PACKAGE_DIR;
  }
  // The package's files under root/.
  void Extract() {
    const auto r = Tool({"dpkg-deb", "-x", deb_, (work_ / "root").string()}, work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  fs::path Root() const { return work_ / "root"; }

  std::string deb_;
  ScratchDir work_;
};

TEST_F(Package, ControlFieldsNameThePackageAndTheLibrariesItNeeds) {
  const auto arch = Tool({"dpkg", "--print-architecture"}, work_.path());
  ASSERT_EQ(arch.exitCode, 0) << arch.err;
  struct Field {
    const char* name;
    std::string want;  // the whole value, or a part of it when `part` is set
    bool part;
  };
  const Field fields[] = {
      {"Package", PACKAGE_NAME, false},
      {"Version", PACKAGE_VERSION, false},
      {"Architecture", Trim(arch.out), false},
      {"Section", "games", false},
      {"Maintainer", "<", true},
      {"Depends", "libc6 (>= ", true},
      {"Depends", "libpng16-16", true},
      {"Depends", "libsdl2-2.0-0", true},
      {"Depends", "libdeflate0", true},  // the recorder's compressor (zlib comes with libpng)
      {"Description", "GPL-2.0-or-later", true},
  };
  for (const Field& f : fields) {
    const auto r = Tool({"dpkg-deb", "-f", deb_, f.name}, work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string value = Trim(r.out);
    if (f.part) {
      EXPECT_NE(value.find(f.want), std::string::npos) << f.name << ": " << value;
    } else {
      EXPECT_EQ(value, f.want) << f.name;
    }
  }
}

// A gzip file's contents; nullopt when it does not decompress.
std::optional<std::string> Gunzip(const fs::path& p) {
  gzFile f = gzopen(p.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[4096];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  const bool ok = n == 0;
  gzclose(f);
  if (!ok) return std::nullopt;
  return out;
}

TEST_F(Package, InstallsTheProgramsTheirManualPagesAndTheLicence) {
  Extract();
  for (const char* program : {"appform", "intro", "vgarun"}) {
    const fs::path p = Root() / "usr/bin" / program;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111) << p << " is not an executable file";
    // Stripped like any packaged program, all but appform, whose typeface ends its file.
    const auto kind = Tool({"file", "-b", p.string()}, work_.path());
    const bool stripped = kind.out.find(", stripped") != std::string::npos;
    EXPECT_EQ(stripped, std::string(program) != "appform") << program << ": " << kind.out;
  }
  struct Page {
    const char* installed;
    const char* name;
    const char* heading;  // how its title line starts
  };
  const Page pages[] = {{"usr/share/man/man6/appform.6.gz", "appform.6", ".TH APPFORM 6 "},
                        {"usr/share/man/man6/intro.6appform.gz", "intro.6appform", ".TH INTRO 6appform "},
                        {"usr/share/man/man1/vgarun.1.gz", "vgarun.1", ".TH VGARUN 1 "}};
  const bool haveGroff = Tool({"sh", "-c", "command -v groff"}, work_.path()).exitCode == 0;
  for (const Page& page : pages) {
    const auto text = Gunzip(Root() / page.installed);
    ASSERT_TRUE(text) << page.installed << " is missing or not gzip";
    EXPECT_EQ(*text, Slurp(fs::path(MAN_DIR) / page.name)) << page.installed;
    EXPECT_EQ(text->rfind(page.heading, 0), 0u) << page.installed;
    EXPECT_NE(text->find(PACKAGE_VERSION), std::string::npos) << page.installed << " does not name the version";
    if (haveGroff) {
      // The page as man shows it, with every warning groff has switched on.
      const auto r = Tool({"groff", "-man", "-ww", "-z", (fs::path(MAN_DIR) / page.name).string()}, work_.path());
      EXPECT_EQ(r.exitCode, 0) << page.name;
      EXPECT_EQ(r.err, "") << page.name;
    }
  }
  const std::string copyright = Slurp(Root() / "usr/share/doc" / PACKAGE_NAME / "copyright");
  EXPECT_NE(copyright.find("GPL-2.0-or-later"), std::string::npos) << copyright;
}

// A key's value in a desktop entry's [Desktop Entry] group; empty when it has none.
std::string DesktopValue(const std::string& entry, const std::string& key) {
  std::istringstream in(entry);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

TEST_F(Package, MenuEntriesStartTheInstalledProgramsWithTheirIcons) {
  Extract();
  const bool haveValidator = Tool({"sh", "-c", "command -v desktop-file-validate"}, work_.path()).exitCode == 0;
  for (const std::string program : {"appform", "intro"}) {
    const fs::path entryPath = Root() / "usr/share/applications" / (program + ".desktop");
    const std::string entry = Slurp(entryPath);
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entryPath;
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application") << program;
    EXPECT_EQ(DesktopValue(entry, "Terminal"), "false") << program << " opens its own window";
    const std::string exec = DesktopValue(entry, "Exec");
    EXPECT_EQ(exec, program);
    EXPECT_TRUE(fs::exists(Root() / "usr/bin" / exec)) << exec;
    // The icon: a 64x64 PNG where the hicolor theme looks for the entry's Icon name.
    const std::string icon = Slurp(Root() / "usr/share/icons/hicolor/64x64/apps" / (DesktopValue(entry, "Icon") + ".png"));
    ASSERT_GE(icon.size(), 24u) << program << "'s icon is missing";
    EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(icon.substr(12, 12), std::string("IHDR\0\0\0\x40\0\0\0\x40", 12)) << program << "'s icon is not 64x64";
    if (haveValidator) {
      const auto r = Tool({"desktop-file-validate", entryPath.string()}, work_.path());
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(r.out + r.err, "") << program;
    }
  }
}

// Installing next to Debian's own packages: no file of ours may be one that an installed
// package owns (dpkg would refuse the install; intro(6) of manpages was such a file).
TEST_F(Package, OwnsNoFileOfAnInstalledPackage) {
  Extract();
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(Root())) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string installed = "/" + fs::relative(e.path(), Root()).string();
    const auto owner = Tool({"dpkg-query", "-S", installed}, work_.path());
    EXPECT_NE(owner.exitCode, 0) << installed << " belongs to " << owner.out;
  }
  EXPECT_GT(files, 0);
}

TEST_F(Package, InstalledAppformIsTheBuiltProgramWithItsFontBlock) {
  Extract();
  const std::string installed = Slurp(Root() / "usr/bin/appform");
  const std::string built = Slurp(APPFORM_PATH);
  ASSERT_GT(built.size(), 1664u);
  EXPECT_EQ(installed.size() % 16, 0u) << "the font block is padded to whole records of 16 bytes";
  EXPECT_EQ(installed.size(), built.size());
  EXPECT_TRUE(installed == built) << "the installed appform differs from the built one";
}

TEST_F(Package, InstalledVgarunShowsAppformInItsOwnTypeface) {
  Extract();
  const std::string keys = "H<Enter>";
  const std::vector<std::string> args = {"appform", "--keys", "-", "--cursor", "1,7", "--shot-at", kTitleShot, "--stats"};
  // The installed vgarun takes the installed appform beside it as the program file.
  const auto installed = RunProcess((Root() / "usr/bin/vgarun").string(), args, work_.path(), keys);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  EXPECT_EQ(installed.out.find("Runtime error"), std::string::npos) << installed.out;
  const std::string installedShot = Slurp(work_ / "title.png");

  ScratchDir reference;
  const auto built = RunVgarun(args, reference.path(), keys);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  ASSERT_FALSE(installedShot.empty());
  EXPECT_TRUE(installedShot == Slurp(reference / "title.png")) << "the title screen differs from the built program's";

  // The same program file stripped loses its font block: the check above would see it.
  const auto strip = Tool({"strip", "-o", (work_ / "stripped").string(), (Root() / "usr/bin/appform").string()},
                          work_.path());
  ASSERT_EQ(strip.exitCode, 0) << strip.err;
  std::vector<std::string> strippedArgs = args;
  strippedArgs.insert(strippedArgs.end(), {"--program-file", (work_ / "stripped").string()});
  const auto stripped = RunProcess((Root() / "usr/bin/vgarun").string(), strippedArgs, work_.path(), keys);
  ASSERT_EQ(stripped.exitCode, 0) << stripped.err;
  EXPECT_FALSE(Slurp(work_ / "title.png") == installedShot) << "a stripped appform shows the same title screen";
}

// Unsets an environment variable for the child processes of one test.
class WithoutEnv {
 public:
  explicit WithoutEnv(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::unsetenv(name);
  }
  ~WithoutEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(Package, InstalledAppformRunsHeadlessWithKeysOnStandardInput) {
  Extract();
  // Without a display and with standard input and output redirected, the program runs on the
  // headless machine in real time (about 5 seconds for this run) and prints its text screen.
  WithoutEnv noX("DISPLAY"), noWayland("WAYLAND_DISPLAY");
  const auto r = RunProcess((Root() / "usr/bin/appform").string(), {}, work_.path(), "H<Enter>");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Coding by marl"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
