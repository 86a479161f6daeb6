// appform and intro in the window front-end on a real X server (Xvfb, one per test): the
// pictures read back from the server with ImageMagick's import and compared with what the
// headless runner shows at the same point, keys typed through the server with xdotool, and
// what the programs leave on standard output when they end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/pictures.h"
#include "support/vgarun_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BackgroundProcess;
using testing_support::CompareWindow;
using testing_support::CountColours;
using testing_support::DecodePng;
using testing_support::EnvChanges;
using testing_support::FindOnPath;
using testing_support::Image;
using testing_support::IntroFrame;
using testing_support::IntroWindowOrigin;
using testing_support::PictureSource;
using testing_support::PollUntil;
using testing_support::ReadPng;
using testing_support::RowsBelowFirst;
using testing_support::RunTool;
using testing_support::RunVgarun;
using testing_support::ScratchDir;
using testing_support::ScreenWhileWaiting;
using testing_support::SourceOf;
using testing_support::SplitKeyScript;
using testing_support::ToolResult;
using testing_support::WaitingScreen;
using testing_support::WindowComparison;

// Generous: CI machines are small and busy.
constexpr auto kTimeout = 30s;

// xdotool's names for the key script's named keys.
std::string XKeyName(const std::string& name) {
  static const std::map<std::string, std::string> names = {
      {"Enter", "Return"}, {"Esc", "Escape"}, {"Down", "Down"}, {"Up", "Up"}, {"C-c", "ctrl+c"}};
  const auto it = names.find(name);
  return it == names.end() ? std::string() : it->second;
}

// Standard output without its colour sequences.
std::string Plain(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i = s.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The distinct pictures among PNG files.
std::vector<Image> DecodeAll(const std::vector<std::string>& pngs) {
  std::vector<Image> images;
  std::set<std::string> seen;
  for (const auto& p : pngs) {
    if (seen.insert(p).second) images.push_back(DecodePng(p));
  }
  return images;
}

class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      ASSERT_NE(FindOnPath(tool), "") << tool << " is not installed: the window tests need the packages xvfb, "
                                      << "xdotool and imagemagick (./dev test installs them)";
    }
    // Xvfb picks a free display itself and writes its number to descriptor 3 once it accepts
    // clients.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    xvfb_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                 "-noreset"},
        logs_.path(), EnvChanges{}, logs_ / "xvfb", ready[1]);
    ::close(ready[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{ready[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(ready[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << xvfb_->Err();
    display_ = ":" + number.substr(0, number.find('\n'));
  }

  void TearDown() override {
    program_.reset();
    if (xvfb_) xvfb_->Stop();
  }

  // The display, never Wayland; and in sanitizer builds the leak that D-Bus keeps from SDL's
  // video start-up suppressed (see lsan.supp), added to whatever options the run has.
  EnvChanges Env() const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string options = lsan ? std::string(lsan) + ":" : std::string();
    options += "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
    return {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", std::nullopt}, {"LSAN_OPTIONS", options}};
  }

  ToolResult X(const std::vector<std::string>& args, std::chrono::milliseconds timeout = kTimeout) {
    return RunTool(args, Env(), timeout);
  }

  // Starts `program` in the scratch folder and returns the id of the window it opens; empty
  // when none appears while it runs.
  std::string Start(const std::string& program, const std::string& title) {
    program_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program}, work_.path(), Env(),
                                                   logs_ / title);
    std::string window;
    PollUntil(kTimeout, [&] {
      if (!program_->Running()) return true;
      const ToolResult r = X({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 10s);
      window = r.out.substr(0, r.out.find('\n'));
      return !window.empty();
    });
    return window;
  }

  Image Screenshot(const std::string& window) {
    const ToolResult r = X({"import", "-window", window, "png:-"}, 10s);
    Image shot = DecodePng(r.out);
    if (shot.Empty()) shot.error += "; import: " + r.err;
    return shot;
  }

  // Presses the keys of a key script in the window, through the X server. When the keys end
  // the program, its window may be gone before xdotool sends the last release, which xdotool
  // reports as an error.
  void Press(const std::string& window, const std::string& script, bool endsProgram = false) {
    for (const auto& key : SplitKeyScript(script)) {
      ToolResult r;
      if (key.named) {
        ASSERT_NE(XKeyName(key.text), "") << "no X name for <" << key.text << ">";
        r = X({"xdotool", "key", "--window", window, XKeyName(key.text)});
      } else {
        r = X({"xdotool", "type", "--window", window, key.text});
      }
      if (!endsProgram) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
      }
    }
  }

  // Takes screenshots until one shows one of `pictures` (at `width` x `height` when given).
  ::testing::AssertionResult ShowsOneOf(const std::string& window, const std::vector<Image>& pictures, int width = 0,
                                        int height = 0) {
    Image shot;
    const bool seen = PollUntil(
        kTimeout,
        [&] {
          if (!program_->Running()) return true;
          shot = Screenshot(window);
          if (shot.Empty() || (width && (shot.width != width || shot.height != height))) return false;
          for (const Image& picture : pictures) {
            const WindowComparison c = CompareWindow(shot, SourceOf(picture));
            if (c.checked > 0 && c.wrong == 0) return true;
          }
          return false;
        },
        100ms);
    if (!program_->Running()) return ::testing::AssertionFailure() << "the program ended: " << program_->Err();
    if (seen) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "not seen within the time limit; the last screenshot: ";
    if (shot.Empty()) return failure << shot.error;
    return failure << shot.width << "x" << shot.height << ", "
                   << CompareWindow(shot, SourceOf(pictures.front()), 1, 1L << 30).Describe();
  }

  // The picture the headless runner shows once the program has taken `keys` and waits.
  ::testing::AssertionResult ShowsWaitingScreen(const std::string& window, const std::string& program,
                                                const std::string& keys) {
    ScratchDir dir;
    const WaitingScreen w = ScreenWhileWaiting(program, keys, dir.path());
    if (!w.error.empty()) return ::testing::AssertionFailure() << w.error;
    return ShowsOneOf(window, DecodeAll(w.pngs));
  }

  ScratchDir logs_, work_;
  std::unique_ptr<BackgroundProcess> xvfb_, program_;
  std::string display_;
};

TEST_F(WindowOnXvfb, TitleScreenFillsTheLargestFourByThreeRectangle) {
  // The title once faded in: the menu waits for a key.
  const WaitingScreen menu = ScreenWhileWaiting("appform", "", work_.path());
  ASSERT_EQ(menu.error, "");
  const std::vector<Image> pictures = DecodeAll(menu.pngs);
  ASSERT_EQ(pictures.front().width, 720);
  ASSERT_GE(CountColours(pictures.front()), 6u) << "the title art, not a blank screen";

  const std::string window = Start(APPFORM_PATH, "appform");
  ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
  struct Size {
    int width, height;
    const char* what;
  };
  for (const Size& s : {Size{0, 0, "as opened"}, Size{1001, 600, "wider than 4:3"},
                        Size{640, 721, "taller than 4:3"}}) {
    if (s.width) {
      ASSERT_EQ(X({"xdotool", "windowsize", window, std::to_string(s.width), std::to_string(s.height)}).exitCode, 0);
    }
    EXPECT_TRUE(ShowsOneOf(window, pictures, s.width, s.height)) << s.what;
  }

  // Ctrl+C acts as Ctrl-Break: the program stops with 255 and "^C" as the headless one does.
  const auto headless = RunVgarun({"appform", "--keys", "-"}, work_.path(), "<C-Break>");
  ASSERT_NO_FATAL_FAILURE(Press(window, "<C-c>", /*endsProgram=*/true));
  EXPECT_EQ(program_->WaitForExit(kTimeout), headless.exitCode) << program_->Err();
  std::string expected = headless.out;
  std::erase(expected, '\r');
  EXPECT_EQ(program_->Out(), expected);
}

TEST_F(WindowOnXvfb, CoderApplicationTypedThroughTheServer) {
  // The coder application in stages that each end where the program waits for a key, with the
  // screen the headless runner shows there. A stage never types more keys than the keyboard
  // buffer holds, so none is lost while a screen fades.
  const std::vector<std::string> stages = {"<Down><Enter>", "kestrel<Enter>KS<Enter>", "<Enter><Enter>19<Enter>",
                                           "<Enter><Enter><Enter><Enter><Enter><Enter>"};
  const std::string window = Start(APPFORM_PATH, "appform");
  ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
  std::string typed;
  ASSERT_TRUE(ShowsWaitingScreen(window, "appform", typed)) << "the menu";
  for (const std::string& stage : stages) {
    ASSERT_NO_FATAL_FAILURE(Press(window, stage));
    typed += stage;
    ASSERT_TRUE(ShowsWaitingScreen(window, "appform", typed)) << "after " << typed;
  }
  ASSERT_NO_FATAL_FAILURE(Press(window, "<Enter>", /*endsProgram=*/true));  // at the final prompt
  typed += "<Enter>";
  ASSERT_EQ(program_->WaitForExit(kTimeout), 0) << program_->Err();

  ScratchDir headless;
  ASSERT_EQ(RunVgarun({"appform", "--keys", "-", "--text", "end.txt"}, headless.path(), typed).exitCode, 0);
  const std::string file = work_.Read("kestrel.APP");
  EXPECT_EQ(file.size(), 211u);
  EXPECT_EQ(file, headless.Read("kestrel.APP"));
  // The credits line as the program left it below its start row: plain text, since standard
  // output here is a file and not a terminal.
  EXPECT_EQ(program_->Out().find("\x1b["), std::string::npos);
  EXPECT_EQ(Plain(program_->Out()), RowsBelowFirst(headless.Read("end.txt")));
}

TEST_F(WindowOnXvfb, IntroGlidesOverTheArtworkAndEscapeEndsIt) {
  const Image art = ReadPng(ARTWORK_PATH, /*keepIndex=*/true);
  ASSERT_EQ(art.width, 640) << art.error;
  ASSERT_EQ(art.height, 400);
  // Where the window over the artwork stands in the frames shown in full colour.
  std::set<std::pair<int, int>> origins;
  for (int n = 256; n <= 1000; ++n) {
    int col, row;
    IntroWindowOrigin(n - 65, col, row);
    origins.insert({col, row});
  }

  const std::string window = Start(INTRO_PATH, "intro");
  ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
  // Two different frames of the glide, each the artwork's window at a point of the path.
  std::set<std::pair<int, int>> seen;
  std::string last = "no screenshot";
  PollUntil(
      kTimeout,
      [&] {
        if (!program_->Running()) return true;
        const Image shot = Screenshot(window);
        if (shot.Empty()) return false;
        for (const auto& [col, row] : origins) {
          const PictureSource frame = IntroFrame(art, col, row);
          // A coarse look first, every pixel only for the frames that pass it.
          if (CompareWindow(shot, frame, 16).wrong == 0 && CompareWindow(shot, frame).wrong == 0) {
            seen.insert({col, row});
            return seen.size() >= 2;
          }
        }
        last = "a " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
               " screenshot that is no full-colour frame";
        return false;
      },
      100ms);
  ASSERT_TRUE(program_->Running()) << "the intro ended before two frames were seen: " << program_->Err();
  ASSERT_EQ(seen.size(), 2u) << last;

  // One quick tap (press and release a few milliseconds apart, often within one frame): the
  // intro polls the keyboard port once a frame, and the window keeps the make code there for
  // the keyboard's hold time, so the first tap is seen.
  ASSERT_EQ(X({"xdotool", "key", "--window", window, "Escape"}).exitCode, 0);
  EXPECT_EQ(program_->WaitForExit(kTimeout), 0) << program_->Err();
  ScratchDir headless;
  ASSERT_EQ(RunVgarun({"intro", "--keys", "-", "--text", "end.txt"}, headless.path(), "<at 400><Esc>").exitCode, 0);
  const std::string remark = RowsBelowFirst(headless.Read("end.txt"));
  ASSERT_NE(remark, "");
  EXPECT_EQ(Plain(program_->Out()), remark);
}

// A close request (SDL makes one of the close button and of SIGINT) is Ctrl-Break, which the
// intro never looks at: the first one changes nothing, the second ends the run at once.
TEST_F(WindowOnXvfb, SecondCloseRequestEndsAnIntroThatIgnoresTheFirst) {
  const std::string window = Start(INTRO_PATH, "intro");
  ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
  ASSERT_EQ(::kill(program_->pid(), SIGINT), 0);
  EXPECT_FALSE(program_->WaitForExit(1500ms)) << "the intro ended on the first close request";
  ASSERT_EQ(::kill(program_->pid(), SIGINT), 0);
  EXPECT_EQ(program_->WaitForExit(kTimeout), 255) << program_->Err();
  EXPECT_EQ(Plain(program_->Out()), "^C\n");
}

}  // namespace
