// appform and intro in the window front-end on a real X server (Xvfb, one per test): the
// pictures read back from the server with ImageMagick's import and compared with what the
// headless runner shows at the same point, keys typed through the server with xdotool, the
// window's own keys (screenshot, recording, pause, full screen), its icon, the screen kept after
// the end, signals, and what the programs leave on standard output when they end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/apng_reader.h"
#include "support/child_process.h"
#include "support/pictures.h"
#include "support/vgarun_process.h"

namespace {

// Sends a close request (WM_DELETE_WINDOW) to `window` as a window manager does when its close
// button is pressed (defined at the end of this file, apart from Xlib's macros).
bool SendCloseRequest(const std::string& display, const std::string& window);
// Presses the keys named by X keysym names (Control_L, Alt_L, F5) in turn and lets them go in
// reverse, as key events sent straight to `window`: how a window gets Ctrl+Alt+F5 where the
// X server does not take it for a switch of virtual terminals (Xvfb does, from xdotool).
bool SendKeyChord(const std::string& display, const std::string& window, const std::vector<std::string>& keys);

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
using testing_support::Rect;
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
constexpr double kRefreshHz = 70.086;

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

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// "exit=C retraces=N late=L" from a run's standard error.
struct Stats {
  long exit = -1, retraces = -1, late = -1;
};
Stats StatsOf(const std::string& err) {
  Stats s;
  const auto at = err.rfind("exit=");
  if (at != std::string::npos) {
    std::sscanf(err.c_str() + at, "exit=%ld retraces=%ld late=%ld", &s.exit, &s.retraces, &s.late);
  }
  return s;
}

// The frames of an animated PNG written by the recorder, one entry per retrace: a hash of the
// picture on show then. A frame lasts until retrace round(end * 70.086 Hz).
std::vector<std::size_t> FramesByRetrace(const std::string& apng, std::string& error) {
  std::vector<std::size_t> frames;
  std::uint64_t endMs = 0;
  long shown = 0;
  const auto info = testing_support::ReadApng(apng, [&](const auto& f, const auto& canvas) {
    endMs += f.delayNum;
    const long until = std::lround(static_cast<double>(endMs) * kRefreshHz / 1000.0);
    const std::size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(canvas.data()), canvas.size() * sizeof canvas[0]));
    for (; shown < until; ++shown) frames.push_back(hash);
  });
  error = info.error;
  return frames;
}

// Widths of strokes as the window shows them, along rows (or columns) of the picture that the
// window shows whole: for every run of one colour between pixels of clearly different colours,
// its window pixels counted, those at its edges by the share of its colour in their mix.
// Every picture pixel the same size means every run measures its length times the scale.
struct StrokeCheck {
  long runs = 0;           // runs measured
  double worst = 0;        // the largest difference between a width and its expected width
  std::string where;       // where that was
};
StrokeCheck MeasureStrokes(const Image& picture, const Image& shot, const Rect& r, bool alongRows) {
  StrokeCheck check;
  const int lines = alongRows ? picture.height : picture.width;
  const int length = alongRows ? picture.width : picture.height;
  const int outLines = alongRows ? r.h : r.w, outLength = alongRows ? r.w : r.h;
  auto pic = [&](int line, int i) { return alongRows ? picture.At(i, line) : picture.At(line, i); };
  auto got = [&](int outLine, int i) { return alongRows ? shot.At(r.x + i, r.y + outLine) : shot.At(r.x + outLine, r.y + i); };
  auto channel = [](std::uint32_t c, int ch) { return static_cast<int>((c >> (16 - 8 * ch)) & 0xFF); };
  // The channel on which two colours differ most, and by how much.
  auto contrast = [&](std::uint32_t a, std::uint32_t b, int& ch) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(channel(a, c) - channel(b, c));
      if (d > best) {
        best = d;
        ch = c;
      }
    }
    return best;
  };
  const double scale = static_cast<double>(outLength) / length;
  for (int line = 0; line < lines; ++line) {
    // A window line lying wholly inside this picture line.
    const int out = (line * outLines + lines - 1) / lines;
    if (static_cast<long>(out + 1) * lines > static_cast<long>(line + 1) * outLines) continue;
    for (int s = 1; s < length - 1;) {
      int e = s;
      while (e < length && pic(line, e) == pic(line, s)) ++e;
      const std::uint32_t c = pic(line, s);
      if (e >= length) break;
      const std::uint32_t left = pic(line, s - 1), right = pic(line, e);
      int chL = 0, chR = 0;
      if (contrast(c, left, chL) >= 96 && contrast(c, right, chR) >= 96) {
        // Window pixels overlapping [s, e): [s * scale, e * scale).
        const int from = static_cast<int>(static_cast<long>(s) * outLength / length);
        const int to = static_cast<int>((static_cast<long>(e) * outLength + length - 1) / length);
        double width = 0;
        for (int i = from; i < to && i < outLength; ++i) {
          const std::uint32_t v = got(out, i);
          const bool whole = static_cast<long>(i) * length >= static_cast<long>(s) * outLength &&
                             static_cast<long>(i + 1) * length <= static_cast<long>(e) * outLength;
          if (whole) {
            width += v == c ? 1.0 : 0.0;
          } else {
            const bool atLeft = static_cast<long>(i) * length < static_cast<long>(s) * outLength;
            const std::uint32_t other = atLeft ? left : right;
            const int ch = atLeft ? chL : chR;
            width += std::clamp(static_cast<double>(channel(v, ch) - channel(other, ch)) /
                                    (channel(c, ch) - channel(other, ch)), 0.0, 1.0);
          }
        }
        const double off = std::fabs(width - (e - s) * scale);
        ++check.runs;
        if (off > check.worst) {
          check.worst = off;
          check.where = std::string(alongRows ? "row " : "column ") + std::to_string(line) + ", picture pixels " +
                        std::to_string(s) + ".." + std::to_string(e - 1) + ": " + std::to_string(width) +
                        " window pixels for " + std::to_string((e - s) * scale);
        }
      }
      s = e;
    }
  }
  return check;
}

// Frames of the glide shown in full colour: where the window over the artwork stands in them.
std::set<std::pair<int, int>> GlideOrigins() {
  std::set<std::pair<int, int>> origins;
  for (int n = 256; n <= 1000; ++n) {
    int col, row;
    IntroWindowOrigin(n - 65, col, row);
    origins.insert({col, row});
  }
  return origins;
}

class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", "xprop"}) {
      ASSERT_NE(FindOnPath(tool), "") << tool << " is not installed: the window tests need the packages xvfb, "
                                      << "xdotool, x11-utils and imagemagick (./dev test installs them)";
    }
    // Xvfb picks a free display itself and writes its number to descriptor 3 once it accepts
    // clients. Its screen fits the window's default size of 1440x1080.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    xvfb_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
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

  // The display, never Wayland, no settings file and no window setting from the test's own
  // environment; and in sanitizer builds the leak that D-Bus keeps from SDL's video start-up
  // suppressed (see lsan.supp), added to whatever options the run has.
  EnvChanges Env(const EnvChanges& extra = {}) const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string options = lsan ? std::string(lsan) + ":" : std::string();
    options += "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
    EnvChanges env = {{"DISPLAY", display_},           {"WAYLAND_DISPLAY", std::nullopt},
                      {"LSAN_OPTIONS", options},       {"XDG_CONFIG_HOME", (logs_ / "config").string()},
                      {"VGA_SCALE", std::nullopt},     {"VGA_CAPTURE_DIR", std::nullopt},
                      {"VGA_RECORD_FORMAT", std::nullopt}, {"VGA_STATS", std::nullopt},
                      {"VGA_FRONTEND", std::nullopt},  {"SDL_VIDEODRIVER", std::nullopt}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  ToolResult X(const std::vector<std::string>& args, std::chrono::milliseconds timeout = kTimeout) {
    return RunTool(args, Env(), timeout);
  }

  // Starts `program` in the scratch folder and returns the id of the window it opens; empty
  // when none appears while it runs.
  std::string Start(const std::string& program, const std::string& title, const EnvChanges& extra = {}) {
    program_.reset();
    program_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program}, work_.path(), Env(extra),
                                                   logs_ / (title + std::to_string(++starts_)));
    std::string window;
    PollUntil(kTimeout, [&] {
      if (!program_->Running()) return true;
      const ToolResult r = X({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 10s);
      window = r.out.substr(0, r.out.find('\n'));
      return !window.empty();
    });
    return window;
  }

  std::string Title(const std::string& window) {
    const ToolResult r = X({"xdotool", "getwindowname", window}, 10s);
    return r.out.substr(0, r.out.find('\n'));
  }

  // Waits until the window's title holds `text` (or, with `absent`, no longer holds it).
  ::testing::AssertionResult TitleHas(const std::string& window, const std::string& text, bool absent = false) {
    std::string title;
    const bool seen = PollUntil(kTimeout, [&] {
      if (!program_->Running()) return true;
      title = Title(window);
      return (title.find(text) != std::string::npos) != absent;
    });
    if (seen && program_->Running()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title '" << title << "'" << (absent ? " still has '" : " never had '")
                                         << text << "'" << (program_->Running() ? "" : "; the program ended: ")
                                         << (program_->Running() ? "" : program_->Err());
  }

  Image Screenshot(const std::string& window) {
    const ToolResult r = X({"import", "-window", window, "png:-"}, 10s);
    Image shot = DecodePng(r.out);
    if (shot.Empty()) shot.error += "; import: " + r.err;
    return shot;
  }

  // Presses the keys of a key script in the window, through the X server.
  void Press(const std::string& window, const std::string& script) {
    for (const auto& key : SplitKeyScript(script)) {
      ToolResult r;
      if (key.named) {
        ASSERT_NE(XKeyName(key.text), "") << "no X name for <" << key.text << ">";
        r = X({"xdotool", "key", "--window", window, XKeyName(key.text)});
      } else {
        r = X({"xdotool", "type", "--window", window, key.text});
      }
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  // One X key combination (xdotool's names: "ctrl+F5", "alt+Pause"). A key that closes the
  // window goes to the window with the keyboard focus (the program's) instead of to the window
  // by name: its release then still reaches the X server after the window is gone, instead of
  // leaving the key down there for the next program.
  void Key(const std::string& window, const std::string& combination, bool closesWindow = false) {
    const ToolResult r = closesWindow ? X({"xdotool", "key", combination})
                                      : X({"xdotool", "key", "--window", window, combination});
    ASSERT_EQ(r.exitCode, 0) << combination << ": " << r.err;
  }

  // Takes screenshots until one shows one of `pictures` (at `width` x `height` when given, in
  // `where` when given); the screenshot and the index of the picture it shows.
  struct Match {
    Image shot;
    std::size_t picture = 0;
  };
  std::optional<Match> Showing(const std::string& window, const std::vector<Image>& pictures, int width = 0,
                               int height = 0, std::optional<Rect> where = std::nullopt, std::string* why = nullptr) {
    Image shot;
    std::optional<Match> found;
    PollUntil(
        kTimeout,
        [&] {
          if (!program_->Running()) return true;
          shot = Screenshot(window);
          if (shot.Empty() || (width && (shot.width != width || shot.height != height))) return false;
          for (std::size_t i = 0; i < pictures.size(); ++i) {
            const WindowComparison c = CompareWindow(shot, SourceOf(pictures[i]), 1, 1, where);
            if (c.checked > 0 && c.wrong == 0) {
              found = Match{shot, i};
              return true;
            }
          }
          return false;
        },
        100ms);
    if (!found && why) {
      if (!program_->Running()) {
        *why = "the program ended: " + program_->Err();
      } else if (shot.Empty()) {
        *why = "no screenshot: " + shot.error;
      } else {
        *why = "not seen within the time limit; the last screenshot: " + std::to_string(shot.width) + "x" +
               std::to_string(shot.height) + ", " +
               CompareWindow(shot, SourceOf(pictures.front()), 1, 1L << 30, where).Describe();
      }
    }
    return found;
  }
  ::testing::AssertionResult ShowsOneOf(const std::string& window, const std::vector<Image>& pictures, int width = 0,
                                        int height = 0) {
    std::string why;
    if (Showing(window, pictures, width, height, std::nullopt, &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
  }

  // The picture the headless runner shows once the program has taken `keys` and waits.
  ::testing::AssertionResult ShowsWaitingScreen(const std::string& window, const std::string& program,
                                                const std::string& keys) {
    ScratchDir dir;
    const WaitingScreen w = ScreenWhileWaiting(program, keys, dir.path());
    if (!w.error.empty()) return ::testing::AssertionFailure() << w.error;
    return ShowsOneOf(window, DecodeAll(w.pngs));
  }

  // The program's end as the window shows it: the title says so with the status, the screen
  // is `end` (what vgarun --shot shows after the same run), and the window stays until a key.
  void ExpectEndScreen(const std::string& window, int status, const Image& end) {
    ASSERT_TRUE(TitleHas(window, "ended (status " + std::to_string(status) + ")"));
    EXPECT_TRUE(ShowsOneOf(window, {end})) << "the screen the program left";
    EXPECT_NE(Title(window).find("press a key"), std::string::npos);
    EXPECT_TRUE(program_->Running()) << "the window closed by itself";
  }

  // Waits until the intro's window shows the glide, whose picture changes at every retrace.
  ::testing::AssertionResult Gliding(const std::string& window) {
    const Image art = ReadPng(ARTWORK_PATH, /*keepIndex=*/true);
    const auto origins = GlideOrigins();
    bool seen = false;
    PollUntil(
        kTimeout,
        [&] {
          if (!program_->Running()) return true;
          const Image shot = Screenshot(window);
          for (const auto& [col, row] : origins) {
            if (!shot.Empty() && CompareWindow(shot, IntroFrame(art, col, row), 16).wrong == 0) return seen = true;
          }
          return false;
        },
        100ms);
    if (seen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no frame of the glide seen; " << program_->Err();
  }

  // The window's icon (_NET_WM_ICON, as xprop reads it) is the program's 64x64 icon.
  void ExpectIcon(const std::string& window, const std::string& program) {
    const Image icon = ReadPng(std::filesystem::path(ARTWORK_PATH).parent_path().parent_path() / "icons" /
                               (program + ".png"));
    ASSERT_EQ(icon.width, 64) << icon.error;
    const ToolResult r = X({"xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<unsigned long> values;
    std::istringstream in(r.out.substr(r.out.find('=') + 1));
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoul(item));
    ASSERT_EQ(values.size(), 2u + 64 * 64) << r.out.substr(0, 200);
    EXPECT_EQ(values[0], 64u);
    EXPECT_EQ(values[1], 64u);
    long wrong = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      wrong += values[2 + static_cast<std::size_t>(i)] != (0xFF000000UL | icon.At(i % 64, i / 64));
    }
    EXPECT_EQ(wrong, 0) << "pixels of the window's icon that differ from assets/icons/" << program << ".png";
  }

  ScratchDir logs_, work_;
  std::unique_ptr<BackgroundProcess> xvfb_, program_;
  std::string display_;
  int starts_ = 0;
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
  ExpectIcon(window, "appform");
  struct Size {
    int width, height;
    const char* what;
  };
  // As opened: 1440x1080, the text picture two window pixels to a dot across.
  for (const Size& s : {Size{1440, 1080, "as opened"}, Size{1001, 600, "wider than 4:3"},
                        Size{640, 721, "taller than 4:3"}}) {
    if (std::string(s.what) != "as opened") {
      ASSERT_EQ(X({"xdotool", "windowsize", window, std::to_string(s.width), std::to_string(s.height)}).exitCode, 0);
    }
    EXPECT_TRUE(ShowsOneOf(window, pictures, s.width, s.height)) << s.what;
  }

  // Ctrl+C acts as Ctrl-Break: the program stops with 255 and "^C" as the headless one does,
  // and the window keeps the screen it left ("^C" below the menu) until a key.
  ScratchDir headless;
  const auto end = RunVgarun({"appform", "--keys", "-", "--shot", "end.png"}, headless.path(), "<C-Break>");
  ASSERT_NO_FATAL_FAILURE(Press(window, "<C-c>"));
  ASSERT_NO_FATAL_FAILURE(ExpectEndScreen(window, end.exitCode, ReadPng(headless / "end.png")));
  Key(window, "space", /*closesWindow=*/true);
  EXPECT_EQ(program_->WaitForExit(kTimeout), end.exitCode) << program_->Err();
  std::string expected = end.out;
  std::erase(expected, '\r');
  EXPECT_EQ(program_->Out(), expected);
}

TEST_F(WindowOnXvfb, CoderApplicationTypedThroughTheServer) {
  // The coder application in stages that each end where the program waits for a key, with the
  // screen the headless runner shows there. A stage never types more keys than the keyboard
  // buffer holds, so none is lost while a screen fades.
  const std::string window = Start(APPFORM_PATH, "appform");
  ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
  std::string typed;
  ASSERT_TRUE(ShowsWaitingScreen(window, "appform", typed)) << "the menu";
  ASSERT_NO_FATAL_FAILURE(Press(window, "<Down><Enter>"));
  typed += "<Down><Enter>";
  ASSERT_TRUE(ShowsWaitingScreen(window, "appform", typed)) << "after " << typed;

  // In the middle of the alias, every host key: none of them reaches the program (Alt+Enter's
  // Enter would end the line, the others would type into it), each does its own job.
  ASSERT_NO_FATAL_FAILURE(Press(window, "kes"));
  Key(window, "alt+Return");
  Key(window, "alt+Return");
  Key(window, "ctrl+shift+F5");
  ASSERT_TRUE(TitleHas(window, "recording"));
  Key(window, "ctrl+F5");
  ASSERT_TRUE(TitleHas(window, "saved appform-0001.png"));
  Key(window, "Pause");
  ASSERT_TRUE(TitleHas(window, "paused"));
  Key(window, "alt+Pause");
  ASSERT_TRUE(TitleHas(window, "paused", /*absent=*/true));
  Key(window, "ctrl+shift+F5");
  ASSERT_TRUE(TitleHas(window, "recording", /*absent=*/true));
  EXPECT_TRUE(work_.Exists("appform-0001.png"));
  EXPECT_TRUE(work_.Exists("appform-0001.apng"));
  EXPECT_NE(program_->Err().find("recording saved: ./appform-0001.apng"), std::string::npos) << program_->Err();

  const std::vector<std::string> stages = {"trel<Enter>KS<Enter>", "<Enter><Enter>19<Enter>",
                                           "<Enter><Enter><Enter><Enter><Enter><Enter>"};
  typed += "kes";
  for (const std::string& stage : stages) {
    ASSERT_NO_FATAL_FAILURE(Press(window, stage));
    typed += stage;
    ASSERT_TRUE(ShowsWaitingScreen(window, "appform", typed)) << "after " << typed;
  }
  ASSERT_NO_FATAL_FAILURE(Press(window, "<Enter>"));  // at the final prompt
  typed += "<Enter>";

  ScratchDir headless;
  ASSERT_EQ(RunVgarun({"appform", "--keys", "-", "--text", "end.txt", "--shot", "end.png"}, headless.path(), typed)
                .exitCode,
            0);
  // The screen put back with the credits line below the row the program started on.
  ASSERT_NO_FATAL_FAILURE(ExpectEndScreen(window, 0, ReadPng(headless / "end.png")));
  Key(window, "Return", /*closesWindow=*/true);
  ASSERT_EQ(program_->WaitForExit(kTimeout), 0) << program_->Err();

  const std::string file = work_.Read("kestrel.APP");
  EXPECT_EQ(file.size(), 211u);
  EXPECT_EQ(file, headless.Read("kestrel.APP"));
  // The credits line as the program left it below its start row, as plain text: standard
  // output is a file here, not a terminal.
  EXPECT_EQ(program_->Out(), RowsBelowFirst(headless.Read("end.txt")));
}

TEST_F(WindowOnXvfb, IntroGlidesOverTheArtworkAndEscapeEndsIt) {
  const Image art = ReadPng(ARTWORK_PATH, /*keepIndex=*/true);
  ASSERT_EQ(art.width, 640) << art.error;
  ASSERT_EQ(art.height, 400);
  const auto origins = GlideOrigins();

  const std::string window = Start(INTRO_PATH, "intro");
  ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
  ExpectIcon(window, "intro");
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
  ScratchDir headless;
  ASSERT_EQ(RunVgarun({"intro", "--keys", "-", "--text", "end.txt", "--shot", "end.png"}, headless.path(),
                      "<at 400><Esc>")
                .exitCode,
            0);
  // The remark on the text screen; the window closes on a close request as well as on a key.
  ASSERT_NO_FATAL_FAILURE(ExpectEndScreen(window, 0, ReadPng(headless / "end.png")));
  ASSERT_TRUE(SendCloseRequest(display_, window));
  EXPECT_EQ(program_->WaitForExit(kTimeout), 0) << program_->Err();
  const std::string remark = RowsBelowFirst(headless.Read("end.txt"));
  ASSERT_NE(remark, "");
  EXPECT_EQ(Plain(program_->Out()), remark);
}

// A close request is Ctrl-Break, which the intro never looks at: the first one changes
// nothing, the second ends the run at once, and the window goes without waiting for a key.
TEST_F(WindowOnXvfb, SecondCloseRequestEndsAnIntroThatIgnoresTheFirst) {
  const std::string window = Start(INTRO_PATH, "intro");
  ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
  ASSERT_TRUE(SendCloseRequest(display_, window));
  EXPECT_FALSE(program_->WaitForExit(1500ms)) << "the intro ended on the first close request";
  ASSERT_TRUE(SendCloseRequest(display_, window));
  EXPECT_EQ(program_->WaitForExit(kTimeout), 255) << program_->Err();
  EXPECT_EQ(Plain(program_->Out()), "^C\n");
}

// SIGTERM, SIGHUP and SIGINT end the run at once with 128 + n, during the intro (which would
// run on for 16 seconds, ignoring a close request) and on the screen kept after the end.
TEST_F(WindowOnXvfb, SignalsEndTheRunAtOnce) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    const std::string window = Start(INTRO_PATH, "intro");
    ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
    ASSERT_EQ(::kill(program_->pid(), sig), 0);
    EXPECT_EQ(program_->WaitForExit(8s), 128 + sig) << "signal " << sig << ": " << program_->Err();
    EXPECT_EQ(program_->Out(), "") << "signal " << sig;
  }
  const std::string window = Start(APPFORM_PATH, "appform");
  ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
  ASSERT_NO_FATAL_FAILURE(Press(window, "<C-c>"));
  ASSERT_TRUE(TitleHas(window, "ended (status 255)"));
  ASSERT_EQ(::kill(program_->pid(), SIGTERM), 0);
  EXPECT_EQ(program_->WaitForExit(8s), 128 + SIGTERM) << program_->Err();
}

// At three window sizes in both scalers, every picture pixel of the menu is the same size:
// sharp, each stroke measures its length times the scale (only its edges blended); integer,
// each picture pixel is one block of whole window pixels, the picture centred on black.
TEST_F(WindowOnXvfb, StrokesEvenAtThreeSizesInBothScalers) {
  const WaitingScreen menu = ScreenWhileWaiting("appform", "", work_.path());
  ASSERT_EQ(menu.error, "");
  const std::vector<Image> pictures = DecodeAll(menu.pngs);
  struct Case {
    const char* scale;
    int width, height;
    Rect where;
  };
  // Integer: 2 x 2 in 1440x1080, 2 x 3 in 1600x1200 (1440x1200 is within 10 % of 4:3), 1 x 1
  // in 1001x800 (neither 2 x 1 nor 1 x 2 comes nearer 4:3).
  const Case cases[] = {{"sharp", 1440, 1080, {0, 0, 1440, 1080}},     {"sharp", 1600, 1200, {0, 0, 1600, 1200}},
                        {"sharp", 1001, 800, {0, 25, 1001, 750}},      {"integer", 1440, 1080, {0, 140, 1440, 800}},
                        {"integer", 1600, 1200, {80, 0, 1440, 1200}},  {"integer", 1001, 800, {140, 200, 720, 400}}};
  std::string window, started;
  for (const Case& c : cases) {
    if (started != c.scale) {
      window = Start(APPFORM_PATH, "appform", {{"VGA_SCALE", c.scale}});
      ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
      started = c.scale;
    }
    // At the screen's corner, so that 1600x1200 fits the screen.
    ASSERT_EQ(X({"xdotool", "windowmove", window, "0", "0"}).exitCode, 0);
    ASSERT_EQ(X({"xdotool", "windowsize", window, std::to_string(c.width), std::to_string(c.height)}).exitCode, 0);
    std::string why;
    const auto match = Showing(window, pictures, c.width, c.height, c.where, &why);
    ASSERT_TRUE(match) << c.scale << " " << c.width << "x" << c.height << ": " << why;
    for (const bool rows : {true, false}) {
      const StrokeCheck strokes = MeasureStrokes(pictures[match->picture], match->shot, c.where, rows);
      EXPECT_GT(strokes.runs, 200) << c.scale << " " << c.width << "x" << c.height;
      // An edge pixel's share is read from 8-bit colours: a few hundredths at most.
      EXPECT_LT(strokes.worst, 0.1) << c.scale << " " << c.width << "x" << c.height << ": " << strokes.where;
    }
  }
}

// Ctrl+F5 at the menu, whose picture stands still once it has faded in (so that any retrace
// after that is the same picture): PNG files at the adapter's own resolution, byte for byte
// what vgarun --shot writes there, numbered past the files already in the folder.
TEST_F(WindowOnXvfb, ScreenshotKeySavesWhatVgarunShows) {
  const WaitingScreen menu = ScreenWhileWaiting("appform", "", work_.path());
  ASSERT_EQ(menu.error, "");
  std::filesystem::create_directory(work_ / "shots");
  work_.Write("shots/appform-0001.png", "not to be overwritten");
  const std::string window = Start(APPFORM_PATH, "appform", {{"VGA_CAPTURE_DIR", (work_ / "shots").string()}});
  ASSERT_NE(window, "") << "no window titled appform: " << program_->Err();
  ASSERT_TRUE(ShowsOneOf(window, DecodeAll(menu.pngs))) << "the menu";
  for (const char* name : {"appform-0002.png", "appform-0003.png"}) {
    Key(window, "ctrl+F5");
    ASSERT_TRUE(TitleHas(window, std::string("saved ") + name));
    const std::string file = ReadFile(work_ / "shots" / name);
    EXPECT_NE(std::find(menu.pngs.begin(), menu.pngs.end(), file), menu.pngs.end())
        << name << " is none of vgarun's pictures of the menu";
    EXPECT_NE(program_->Err().find(std::string("screenshot saved: ") + (work_ / "shots" / name).string()),
              std::string::npos)
        << program_->Err();
  }
  EXPECT_EQ(work_.Read("shots/appform-0001.png"), "not to be overwritten");
  // The name leaves the title after a few seconds.
  EXPECT_TRUE(TitleHas(window, "saved", /*absent=*/true));
  EXPECT_EQ(Title(window), "appform");
}

// Ctrl+Alt+F5, then Ctrl+Shift+F5 (for systems that keep Ctrl+Alt+F5), during the glide: an
// animated PNG whose every retrace is the picture of that retrace in vgarun's recording of the
// whole intro, a stretch of it without a gap.
TEST_F(WindowOnXvfb, RecordingKeyRecordsEveryRetraceAsVgarunDoes) {
  std::filesystem::create_directory(work_ / "videos");
  const std::string window = Start(INTRO_PATH, "intro", {{"VGA_CAPTURE_DIR", (work_ / "videos").string()}});
  ASSERT_NE(window, "") << "no window titled intro: " << program_->Err();
  ASSERT_TRUE(Gliding(window));
  ASSERT_TRUE(SendKeyChord(display_, window, {"Control_L", "Alt_L", "F5"}));
  ASSERT_TRUE(TitleHas(window, "recording"));
  std::this_thread::sleep_for(1s);  // a second of the glide
  Key(window, "ctrl+shift+F5");
  ASSERT_TRUE(TitleHas(window, "saved intro-0001.apng"));
  const std::string path = (work_ / "videos" / "intro-0001.apng").string();
  EXPECT_NE(program_->Err().find("recording saved: " + path), std::string::npos) << program_->Err();
  program_->Stop();

  ScratchDir headless;
  ASSERT_EQ(RunVgarun({"intro", "--record", "all.apng"}, headless.path()).exitCode, 0);
  std::string error;
  const std::vector<std::size_t> all = FramesByRetrace(headless.Read("all.apng"), error);
  ASSERT_EQ(error, "");
  const std::vector<std::size_t> recorded = FramesByRetrace(ReadFile(path), error);
  ASSERT_EQ(error, "");
  ASSERT_GE(recorded.size(), 20u) << "a second of the glide";
  ASSERT_GT(std::set<std::size_t>(recorded.begin(), recorded.end()).size(), recorded.size() / 2)
      << "the glide moves at every retrace";
  const auto at = std::search(all.begin(), all.end(), recorded.begin(), recorded.end());
  EXPECT_NE(at, all.end()) << "the " << recorded.size()
                           << " retraces recorded are no stretch of vgarun's recording of the intro";
}

// Pause stops emulated time: the glide stands still, no retrace begins (the run counts as many
// as vgarun's), and the pace starts afresh from the resume (no frame is late for the pause).
TEST_F(WindowOnXvfb, PauseStopsEmulatedTime) {
  ScratchDir headless;
  const auto plain = RunVgarun({"intro", "--stats"}, headless.path());
  const long retraces = StatsOf(plain.err).retraces;
  ASSERT_GT(retraces, 1000) << plain.err;

  const auto run = [&](bool pause) {
    const std::string window = Start(INTRO_PATH, "intro", {{"VGA_STATS", "1"}});
    EXPECT_NE(window, "") << "no window titled intro: " << program_->Err();
    if (window.empty()) return Stats{};
    if (pause) {
      EXPECT_TRUE(Gliding(window));
      Key(window, "Pause");
      EXPECT_TRUE(TitleHas(window, "paused"));
      const Image before = Screenshot(window);
      std::this_thread::sleep_for(2s);
      const Image after = Screenshot(window);
      EXPECT_FALSE(before.Empty()) << before.error;
      EXPECT_EQ(before.rgb, after.rgb) << "the picture moved while paused";
      EXPECT_TRUE(TitleHas(window, "paused"));
      Key(window, "alt+Pause");
      EXPECT_TRUE(TitleHas(window, "paused", /*absent=*/true));
    }
    EXPECT_TRUE(TitleHas(window, "ended (status 0)"));
    Key(window, "space", /*closesWindow=*/true);
    EXPECT_EQ(program_->WaitForExit(kTimeout), 0) << program_->Err();
    return StatsOf(program_->Err());
  };
  // A busy machine makes a frame late now and then by itself (other tests run beside this one),
  // while a pace that caught up from the pause would make one late in every paused run: one
  // paused run of several without a late frame tells them apart.
  Stats paused;
  for (int attempt = 0; attempt < 5 && !HasFatalFailure(); ++attempt) {
    paused = run(true);
    EXPECT_EQ(paused.exit, 0);
    EXPECT_EQ(paused.retraces, retraces) << "retraces of the paused run";
    if (paused.late == 0) return;
  }
#ifdef __SANITIZE_ADDRESS__
  // Built with the sanitizers the programs run several times slower and miss frames now and
  // then whatever they do; the pace is measured by the ordinary build.
  return;
#endif
  const Stats control = run(false);
  EXPECT_NE(control.late, 0) << "every paused run had frames late (" << paused.late
                             << " the last time), a run without a pause none";
}

}  // namespace

// Xlib last: its macros (None, Status, Bool...) would clash with the code above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window that is gone by the time a request reaches the server is the program's business,
// not a reason for Xlib's default handler to end the test.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

bool SendCloseRequest(const std::string& display, const std::string& window) {
  XSetErrorHandler(IgnoreXError);
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const ::Window w = std::stoul(window);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

bool SendKeyChord(const std::string& display, const std::string& window, const std::vector<std::string>& keys) {
  XSetErrorHandler(IgnoreXError);
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const ::Window w = std::stoul(window);
  unsigned state = 0;
  bool sent = true;
  auto send = [&](int type, const std::string& name) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.state = state;
    e.xkey.keycode = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
    sent = sent && e.xkey.keycode != 0 &&
           XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e) != 0;
  };
  auto mask = [](const std::string& name) -> unsigned {
    if (name.rfind("Control", 0) == 0) return ControlMask;
    if (name.rfind("Alt", 0) == 0) return Mod1Mask;
    if (name.rfind("Shift", 0) == 0) return ShiftMask;
    return 0;
  };
  for (const std::string& k : keys) {
    send(KeyPress, k);
    state |= mask(k);
  }
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    send(KeyRelease, *k);
    state &= ~mask(*k);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

}  // namespace
