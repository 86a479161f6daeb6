// appform in the terminal front-end, in a pane of a private tmux server: the pane read back with
// capture-pane and compared cell by cell (characters and colours) with what the headless runner
// shows at the same point, keys sent with send-keys, and the exit status and terminal settings
// recorded by the shell that ran the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pictures.h"
#include "support/vgarun_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DecodePng;
using testing_support::EnvChanges;
using testing_support::FindOnPath;
using testing_support::Image;
using testing_support::PollUntil;
using testing_support::ProcessResult;
using testing_support::RowsBelowFirst;
using testing_support::RunTool;
using testing_support::RunVgarun;
using testing_support::ScratchDir;
using testing_support::ScreenWhileWaiting;
using testing_support::SplitKeyScript;
using testing_support::ToolResult;
using testing_support::WaitingScreen;

// Generous: CI machines are small and busy.
constexpr auto kTimeout = 30s;
constexpr int kColumns = 80, kRows = 25;

// tmux's names for the key script's named keys.
std::string TmuxKeyName(const std::string& name) {
  static const std::map<std::string, std::string> names = {
      {"Enter", "Enter"}, {"Esc", "Escape"}, {"Down", "Down"}, {"Up", "Up"}, {"C-c", "C-c"}};
  const auto it = names.find(name);
  return it == names.end() ? std::string() : it->second;
}

// One cell of the pane: its character (UTF-8) and colours as 0xRRGGBB, -1 where the pane has
// the terminal's default colour.
struct PaneCell {
  std::string glyph;
  long fg = -1, bg = -1;
};
using Pane = std::vector<std::vector<PaneCell>>;

// Reads `capture-pane -p -e -N`: text with SGR sequences, the colours carried from cell to cell
// and from line to line.
Pane ParsePane(const std::string& captured) {
  Pane pane(1);
  long fg = -1, bg = -1;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      pane.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      std::size_t end = i + 2;  // the final byte of the control sequence
      while (end < captured.size() && (captured[end] < 0x40 || captured[end] > 0x7E)) ++end;
      if (end == captured.size()) break;
      if (captured[end] == 'm') {
        std::vector<long> p;
        std::stringstream params(captured.substr(i + 2, end - i - 2));
        std::string item;
        while (std::getline(params, item, ';')) p.push_back(item.empty() ? 0 : std::stol(item));
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) {
            fg = bg = -1;
          } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
            k += 4;
          } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (p[k] == 38 ? fg : bg) = -1;  // a palette colour: not one the program sends
            k += 2;
          } else if (p[k] == 39) {
            fg = -1;
          } else if (p[k] == 49) {
            bg = -1;
          }
        }
      }
      i = end + 1;
    } else {
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      pane.back().push_back({captured.substr(i, len), fg, bg});
      i += len;
    }
  }
  return pane;
}

std::string RowText(const Pane& pane, int row, int columns) {
  std::string s;
  if (row < static_cast<int>(pane.size())) {
    for (int c = 0; c < columns && c < static_cast<int>(pane[row].size()); ++c) s += pane[row][c].glyph;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Whether the pane shows the text screen of `w` in its top-left 80x25 cells: the same characters,
// and colours that explain the adapter's picture, every pixel of a cell's 9x16 box in the cell's
// foreground or background colour (in one of the pictures, which differ in the blink phases).
// Fills `why` when not.
bool PaneShows(const Pane& pane, const WaitingScreen& w, const std::vector<Image>& pictures, std::string& why) {
  const std::vector<std::string> want = Lines(w.text);
  for (int r = 0; r < kRows; ++r) {
    const std::string got = RowText(pane, r, kColumns);
    if (r >= static_cast<int>(want.size()) || got != want[r]) {
      why = "row " + std::to_string(r + 1) + " reads \"" + got + "\"";
      return false;
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (c >= static_cast<int>(pane[r].size())) {
        why = "row " + std::to_string(r + 1) + " has only " + std::to_string(pane[r].size()) + " cells";
        return false;
      }
      const PaneCell& cell = pane[r][c];
      bool explained = false;
      for (const Image& picture : pictures) {
        bool all = true;
        for (int y = r * 16; y < r * 16 + 16 && all; ++y) {
          for (int x = c * 9; x < c * 9 + 9 && all; ++x) {
            const long pixel = picture.At(x, y);
            all = pixel == cell.fg || pixel == cell.bg;
          }
        }
        explained = explained || all;
      }
      if (!explained) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "the colours of cell %d,%d (fg %06lX, bg %06lX) do not make its picture", c + 1,
                      r + 1, cell.fg, cell.bg);
        why = buf;
        return false;
      }
    }
  }
  return true;
}

// A run of appform in the pane: the key script typed in stages that each end where the program
// waits for a key, then the last keys, which end it.
struct Case {
  const char* name;
  std::vector<std::string> stages;
  std::string last;          // as sent to the pane
  std::string lastInScript;  // the same keys for the headless runner
  std::string file;          // a file the run writes, or empty
  std::size_t fileSize = 0;  // its size
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TmuxPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(FindOnPath("tmux"), "") << "tmux is not installed: the terminal tests need the package tmux "
                                      << "(./dev test installs it)";
    static std::atomic<int> count{0};
    socket_ = "vgatest-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    // The shell in the pane records the settings before and after, then the exit status (last,
    // so that its file tells that the rest is there), then stays so the pane keeps its text.
    work_.Write("run.sh",
                "unset DISPLAY WAYLAND_DISPLAY\n"
                "stty -g > stty.before\n"
                "sh -c 'echo $$ > appform.pid; exec \"$0\"' '" APPFORM_PATH "'\n"
                "status=$?\n"
                "stty -g > stty.after\n"
                "stty -a > stty.all\n"
                "echo $status > status.part && mv status.part status\n"
                "exec sleep 600\n");
    const ToolResult r = Tmux({"start-server", ";", "set-option", "-s", "escape-time", "10", ";", "new-session",
                               "-d", "-s", "vga", "-x", "100", "-y", "30", "-c", work_.path().string(), "sh ./run.sh"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ToolResult path = Tmux({"display-message", "-p", "#{socket_path}"});
    socketPath_ = path.out.substr(0, path.out.find('\n'));
  }

  // The server goes with the shell and the program in its pane; its socket file stays behind
  // unless removed.
  void TearDown() override {
    Tmux({"kill-server"});
    if (!socketPath_.empty()) {
      std::error_code ec;
      std::filesystem::remove(socketPath_, ec);
    }
  }

  // A private server: its own socket, no configuration file, UTF-8 and never nested.
  ToolResult Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, EnvChanges{{"TMUX", std::nullopt}, {"TMUX_PANE", std::nullopt}}, 10s);
  }

  Pane Capture() { return ParsePane(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "vga"}).out); }

  void Send(const std::string& script) {
    for (const auto& key : SplitKeyScript(script)) {
      ToolResult r;
      if (key.named) {
        ASSERT_NE(TmuxKeyName(key.text), "") << "no tmux name for <" << key.text << ">";
        r = Tmux({"send-keys", "-t", "vga", TmuxKeyName(key.text)});
      } else {
        r = Tmux({"send-keys", "-t", "vga", "-l", key.text});
      }
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }

  // Polls the pane until it shows what the headless runner shows once the program has taken
  // `keys` and waits.
  ::testing::AssertionResult ShowsWaitingScreen(const std::string& keys) {
    ScratchDir dir;
    const WaitingScreen w = ScreenWhileWaiting("appform", keys, dir.path());
    if (!w.error.empty()) return ::testing::AssertionFailure() << w.error;
    std::vector<Image> pictures;
    for (const auto& png : w.pngs) pictures.push_back(DecodePng(png));
    if (pictures.front().width != 720 || pictures.front().height != 400) {
      return ::testing::AssertionFailure() << "not a text mode picture: " << pictures.front().error;
    }
    std::string why;
    if (PollUntil(kTimeout, [&] { return work_.Exists("status") || PaneShows(Capture(), w, pictures, why); }) &&
        !work_.Exists("status")) {
      return ::testing::AssertionSuccess();
    }
    if (work_.Exists("status")) return ::testing::AssertionFailure() << "appform ended with " << work_.Read("status");
    return ::testing::AssertionFailure() << "not seen within the time limit: " << why;
  }

  ScratchDir work_;
  std::string socket_, socketPath_;
};

class TerminalInTmux : public TmuxPane, public ::testing::WithParamInterface<Case> {};

TEST_P(TerminalInTmux, RunsAndPutsTheTerminalBack) {
  const Case& c = GetParam();
  std::string typed;
  ASSERT_TRUE(ShowsWaitingScreen(typed)) << "the menu";
  for (const std::string& stage : c.stages) {
    ASSERT_NO_FATAL_FAILURE(Send(stage));
    typed += stage;
    ASSERT_TRUE(ShowsWaitingScreen(typed)) << "after " << typed;
  }
  ASSERT_NO_FATAL_FAILURE(Send(c.last));
  ASSERT_TRUE(PollUntil(kTimeout, [&] { return work_.Exists("status"); })) << "appform did not end";

  // The same run on the headless machine.
  ScratchDir headless;
  const ProcessResult h =
      RunVgarun({"appform", "--keys", "-", "--text", "end.txt"}, headless.path(), typed + c.lastInScript);
  EXPECT_EQ(work_.Read("status"), std::to_string(h.exitCode) + "\n");
  if (!c.file.empty()) {
    EXPECT_EQ(work_.Read(c.file), headless.Read(c.file));
    EXPECT_EQ(work_.Read(c.file).size(), c.fileSize);
  }

  // The terminal as it was, and cooked: lines edited by the terminal, typed keys echoed.
  EXPECT_EQ(work_.Read("stty.after"), work_.Read("stty.before"));
  std::set<std::string> settings;
  {
    std::istringstream in(work_.Read("stty.all"));
    std::string word;
    while (in >> word) settings.insert(word.back() == ';' ? word.substr(0, word.size() - 1) : word);
  }
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) EXPECT_EQ(settings.count(flag), 1u) << flag;

  // What the program left, handed back to the terminal at the top of the pane: below its start
  // row after a normal end, its standard output ("^C") otherwise.
  std::string handedBack = h.out;
  std::erase(handedBack, '\r');
  if (h.exitCode == 0) handedBack = RowsBelowFirst(headless.Read("end.txt"));
  const std::vector<std::string> want = Lines(handedBack);
  ASSERT_FALSE(want.empty());
  const Pane pane = Capture();
  for (std::size_t r = 0; r < want.size(); ++r) {
    EXPECT_EQ(RowText(pane, static_cast<int>(r), 1000), want[r]) << "pane row " << r + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Appform, TerminalInTmux,
    ::testing::Values(Case{"CoderApplication",
                           {"<Down><Enter>", "kestrel<Enter>KS<Enter>", "<Enter><Enter>19<Enter>",
                            "<Enter><Enter><Enter><Enter><Enter><Enter>"},
                           "<Enter>",
                           "<Enter>",
                           "kestrel.APP",
                           211},
                      Case{"CtrlCAtTheMenu", {}, "<C-c>", "<C-Break>", "", 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Ended by a signal at the menu: the terminal is put back all the same, and the shell sees
// the program killed by that signal.
class TerminalSignal : public TmuxPane, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignal, PutsTheTerminalBack) {
  const int signal = GetParam();
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu";
  ASSERT_TRUE(work_.Exists("appform.pid"));
  const pid_t pid = std::stoi(work_.Read("appform.pid"));
  ASSERT_EQ(::kill(pid, signal), 0);
  ASSERT_TRUE(PollUntil(kTimeout, [&] { return work_.Exists("status"); })) << "appform did not end";
  EXPECT_EQ(work_.Read("status"), std::to_string(128 + signal) + "\n");
  EXPECT_EQ(work_.Read("stty.after"), work_.Read("stty.before"));
  // Off the alternate screen: the pane shows the shell's screen again (where the shell noted
  // the signal on the first row), not the menu.
  const Pane pane = Capture();
  ASSERT_GT(pane.size(), 1u);
  EXPECT_EQ(RowText(pane, 0, 1000), signal == SIGTERM ? "Terminated" : "Hangup");
  for (int r = 1; r < static_cast<int>(pane.size()); ++r) EXPECT_EQ(RowText(pane, r, 1000), "") << "pane row " << r + 1;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

}  // namespace
