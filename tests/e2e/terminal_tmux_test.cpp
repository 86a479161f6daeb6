// appform and intro in the terminal front-end, in a pane of a private tmux server: the pane read
// back with capture-pane (characters, colours and the SGR forms that carried them) and compared
// with what the headless runner shows at the same point; keys sent with send-keys; panes
// resized; the exit status and terminal settings recorded by the shell that ran the program.
// Everything waits by polling the pane, never by fixed sleeps, so a loaded machine only makes
// the tests slower.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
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
// A whole intro run (17 s) on a loaded machine.
constexpr auto kIntroTimeout = 90s;
constexpr int kColumns = 80, kRows = 25;
// The terminal front-end's default cell aspect (height over width).
constexpr double kCellAspect = 2.0;

// tmux's names for the key script's named keys.
std::string TmuxKeyName(const std::string& name) {
  static const std::map<std::string, std::string> names = {
      {"Enter", "Enter"}, {"Esc", "Escape"}, {"Down", "Down"}, {"Up", "Up"}, {"C-c", "C-c"}, {"C-z", "C-z"}};
  const auto it = names.find(name);
  return it == names.end() ? std::string() : it->second;
}

// ---- The pane as capture-pane shows it -------------------------------------------------------

// The colour depths a terminal declares, as TERM and COLORTERM say them.
enum class Depth { Direct, Palette256, Ansi16 };
const char* DepthName(Depth d) { return d == Depth::Direct ? "Direct" : d == Depth::Palette256 ? "Palette256" : "Ansi16"; }

// A colour of a cell: the terminal's default, 24-bit, an index of the 256-colour palette, or
// one of the 16 ANSI colours.
struct PaneColour {
  enum Kind { Default, Rgb, Palette, Ansi } kind = Default;
  long value = 0;
  bool operator==(const PaneColour&) const = default;
};

// The RGB value a colour stands for: xterm's palette for 16..255, and for the ANSI colours the
// adapter's text colours of the same names; -1 for the default.
long RgbOf(const PaneColour& c) {
  static constexpr long kAnsi[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                     0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  static constexpr long kLevels[6] = {0, 95, 135, 175, 215, 255};
  switch (c.kind) {
    case PaneColour::Default: return -1;
    case PaneColour::Rgb: return c.value;
    case PaneColour::Ansi: return kAnsi[c.value & 15];
    case PaneColour::Palette:
      if (c.value < 16) return kAnsi[c.value];
      if (c.value >= 232) {
        const long v = 8 + 10 * (c.value - 232);
        return (v << 16) | (v << 8) | v;
      }
      return (kLevels[(c.value - 16) / 36] << 16) | (kLevels[(c.value - 16) / 6 % 6] << 8) | kLevels[(c.value - 16) % 6];
  }
  return -1;
}

bool IsBlack(const PaneColour& c) { return c.kind != PaneColour::Default && RgbOf(c) == 0; }

// One cell of the pane: its character (UTF-8) and colours.
struct PaneCell {
  std::string glyph;
  PaneColour fg, bg;
  // The colours of its upper and lower halves, as the half-block picture draws them.
  PaneColour Top() const { return glyph == "\u2580" || glyph == "\u2588" ? fg : bg; }
  PaneColour Bottom() const { return glyph == "\u2584" || glyph == "\u2588" ? fg : bg; }
};

struct Pane {
  std::vector<std::vector<PaneCell>> rows;
  // The SGR forms that set colours: "38;2", "48;2", "38;5", "48;5", "3x", "9x", "4x", "10x".
  std::set<std::string> forms;
  bool alternateScreen = false;
  const PaneCell* At(int row, int col) const {
    if (row < 0 || row >= static_cast<int>(rows.size()) || col < 0 || col >= static_cast<int>(rows[row].size())) {
      return nullptr;
    }
    return &rows[row][col];
  }
};

// Reads `capture-pane -p -e -N`: text with SGR sequences, the colours carried from cell to cell
// and from line to line.
Pane ParsePane(const std::string& captured) {
  Pane pane;
  pane.rows.emplace_back();
  PaneColour fg, bg;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      pane.rows.emplace_back();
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
          const long v = p[k];
          if (v == 0) {
            fg = bg = {};
          } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            // Assigned through a named reference: GCC 12 at -O0 with the sanitizers miscompiles
            // a braced list assigned to a conditional expression.
            PaneColour& target = v == 38 ? fg : bg;
            target = PaneColour{PaneColour::Rgb, (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4]};
            pane.forms.insert(v == 38 ? "38;2" : "48;2");
            k += 4;
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            PaneColour& target = v == 38 ? fg : bg;
            target = PaneColour{PaneColour::Palette, p[k + 2]};
            pane.forms.insert(v == 38 ? "38;5" : "48;5");
            k += 2;
          } else if (v >= 30 && v <= 37) {
            fg = {PaneColour::Ansi, v - 30};
            pane.forms.insert("3x");
          } else if (v >= 90 && v <= 97) {
            fg = {PaneColour::Ansi, v - 90 + 8};
            pane.forms.insert("9x");
          } else if (v >= 40 && v <= 47) {
            bg = {PaneColour::Ansi, v - 40};
            pane.forms.insert("4x");
          } else if (v >= 100 && v <= 107) {
            bg = {PaneColour::Ansi, v - 100 + 8};
            pane.forms.insert("10x");
          } else if (v == 39) {
            fg = {};
          } else if (v == 49) {
            bg = {};
          }
        }
      }
      i = end + 1;
    } else {
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      pane.rows.back().push_back({captured.substr(i, len), fg, bg});
      i += len;
    }
  }
  return pane;
}

// The SGR forms a depth may use.
std::set<std::string> FormsOf(Depth d) {
  switch (d) {
    case Depth::Direct: return {"38;2", "48;2"};
    case Depth::Palette256: return {"38;5", "48;5"};
    case Depth::Ansi16: return {"3x", "9x", "4x", "10x"};
  }
  return {};
}

::testing::AssertionResult OnlyFormsOf(const Pane& pane, Depth d) {
  const std::set<std::string> allowed = FormsOf(d);
  for (const std::string& f : pane.forms) {
    if (!allowed.count(f)) return ::testing::AssertionFailure() << "colour form " << f << " at depth " << DepthName(d);
  }
  if (pane.forms.empty()) return ::testing::AssertionFailure() << "no colours at all";
  return ::testing::AssertionSuccess();
}

std::string RowText(const Pane& pane, int row, int col, int columns) {
  std::string s;
  for (int c = col; c < col + columns; ++c) {
    if (const PaneCell* cell = pane.At(row, c)) s += cell->glyph;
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

// How near a pane colour must be to the adapter's to count as showing it: exact in 24 bits;
// at 256 colours within the cube's spacing; at 16 colours any (the nearest of 16 can be far).
bool Near(long pixel, const PaneColour& c, Depth d) {
  const long rgb = RgbOf(c);
  if (rgb < 0) return false;
  if (d == Depth::Direct) return pixel == rgb;
  if (d == Depth::Ansi16) return true;
  for (int shift : {16, 8, 0}) {
    if (std::abs(((pixel >> shift) & 0xFF) - ((rgb >> shift) & 0xFF)) > 48) return false;
  }
  return true;
}

// Whether the pane shows the text screen of `w` centred, with black around it: the same
// characters, and colours that explain the adapter's picture (every pixel of a cell's 9x16 box
// near the cell's foreground or background colour, in one of the pictures, which differ in the
// blink phases). Fills `why` when not.
bool PaneShows(const Pane& pane, int paneCols, int paneRows, const WaitingScreen& w, const std::vector<Image>& pictures,
               Depth depth, std::string& why) {
  const int col0 = (paneCols - kColumns) / 2, row0 = (paneRows - kRows) / 2;
  const std::vector<std::string> want = Lines(w.text);
  for (int r = 0; r < kRows; ++r) {
    const std::string got = RowText(pane, row0 + r, col0, kColumns);
    if (r >= static_cast<int>(want.size()) || got != want[r]) {
      why = "row " + std::to_string(r + 1) + " reads \"" + got + "\"";
      return false;
    }
  }
  for (int r = 0; r < paneRows; ++r) {
    for (int c = 0; c < paneCols; ++c) {
      const PaneCell* cell = pane.At(r, c);
      if (!cell) {
        why = "pane row " + std::to_string(r + 1) + " is short";
        return false;
      }
      const bool inside = r >= row0 && r < row0 + kRows && c >= col0 && c < col0 + kColumns;
      if (!inside) {
        if (cell->glyph != " " || !IsBlack(cell->bg)) {
          why = "pane cell " + std::to_string(c + 1) + "," + std::to_string(r + 1) + " around the screen is not black";
          return false;
        }
        continue;
      }
      bool explained = false;
      for (const Image& picture : pictures) {
        bool all = true;
        for (int y = (r - row0) * 16; y < (r - row0) * 16 + 16 && all; ++y) {
          for (int x = (c - col0) * 9; x < (c - col0) * 9 + 9 && all; ++x) {
            const long pixel = picture.At(x, y);
            all = Near(pixel, cell->fg, depth) || Near(pixel, cell->bg, depth);
          }
        }
        explained = explained || all;
      }
      if (!explained) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "the colours of cell %d,%d (fg %06lX, bg %06lX) do not make its picture",
                      c - col0 + 1, r - row0 + 1, RgbOf(cell->fg), RgbOf(cell->bg));
        why = buf;
        return false;
      }
    }
  }
  return true;
}

// ---- A program in a pane ---------------------------------------------------------------------

struct Launch {
  std::string program = APPFORM_PATH;
  int cols = 100, rows = 30;
  Depth depth = Depth::Direct;
  bool noColour = false;
  std::string cellAspect;  // VGA_CELL_ASPECT, when not empty
  // The pane runs an interactive shell with job control, into which the test types the
  // command; otherwise the pane runs the command itself.
  bool interactive = false;
};

class TmuxPane : public ::testing::Test {
 protected:
  // The shell in the pane records the settings before and after, then the exit status (last,
  // so that its file tells that the rest is there), then stays so the pane keeps its text.
  void Start(const Launch& launch) {
    ASSERT_NE(FindOnPath("tmux"), "") << "tmux is not installed: the terminal tests need the package tmux "
                                      << "(./dev test installs it)";
    launch_ = launch;
    cols_ = launch.cols;
    rows_ = launch.rows;
    static std::atomic<int> count{0};
    socket_ = "vgatest-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    std::string env = "unset DISPLAY WAYLAND_DISPLAY COLORTERM NO_COLOR\n";
    env += launch.depth == Depth::Ansi16 ? "export TERM=xterm\n" : "export TERM=xterm-256color\n";
    if (launch.depth == Depth::Direct) env += "export COLORTERM=truecolor\n";
    if (launch.noColour) env += "export NO_COLOR=1\n";
    if (!launch.cellAspect.empty()) env += "export VGA_CELL_ASPECT='" + launch.cellAspect + "'\n";
    work_.Write("run.sh", env +
                              "stty -g > stty.before\n"
                              "sh -c 'echo $$ > program.pid; exec \"$0\" 2>stderr' '" + launch.program + "'\n"
                              "status=$?\n"
                              "stty -g > stty.after\n"
                              "stty -a > stty.all\n"
                              "echo $status > status.part && mv status.part status\n" +
                              (launch.interactive ? "" : "exec sleep 600\n"));
    std::string command = "sh ./run.sh";
    if (launch.interactive) {
      ASSERT_NE(FindOnPath("bash"), "") << "the job control test needs bash";
      command = "env PS1='$ ' bash --norc --noprofile -i";
    }
    const ToolResult r = Tmux({"start-server", ";", "set-option", "-s", "escape-time", "10", ";", "new-session", "-d",
                               "-s", "vga", "-x", std::to_string(cols_), "-y", std::to_string(rows_), "-c",
                               work_.path().string(), command});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ToolResult path = Tmux({"display-message", "-p", "#{socket_path}"});
    socketPath_ = path.out.substr(0, path.out.find('\n'));
    if (launch.interactive) {
      ASSERT_TRUE(PollUntil(kTimeout, [&] { return RowText(Capture(), 0, 0, 10) == "$"; })) << "no shell prompt";
      ASSERT_NO_FATAL_FAILURE(Type("sh ./run.sh"));
    }
  }

  // The server goes with the shell and the program in its pane; its socket file stays behind
  // unless removed.
  void TearDown() override {
    if (socket_.empty()) return;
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

  // The pane, and whether the program in it is on the alternate screen, read in one go.
  Pane Capture() {
    const ToolResult r =
        Tmux({"display-message", "-p", "-t", "vga", "#{alternate_on}", ";", "capture-pane", "-p", "-e", "-N", "-t", "vga"});
    const std::size_t eol = r.out.find('\n');
    Pane pane = ParsePane(eol == std::string::npos ? std::string() : r.out.substr(eol + 1));
    pane.alternateScreen = r.out.rfind("1\n", 0) == 0;
    return pane;
  }

  // A tmux format of the pane ("#{cursor_flag}").
  std::string Format(const std::string& format) {
    const ToolResult r = Tmux({"display-message", "-p", "-t", "vga", format});
    return r.out.substr(0, r.out.find('\n'));
  }

  void Resize(int cols, int rows) {
    const ToolResult r = Tmux({"resize-window", "-t", "vga", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    cols_ = cols;
    rows_ = rows;
  }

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

  // A command line typed into the pane's shell.
  void Type(const std::string& line) {
    ASSERT_EQ(Tmux({"send-keys", "-t", "vga", "-l", line}).exitCode, 0);
    ASSERT_EQ(Tmux({"send-keys", "-t", "vga", "Enter"}).exitCode, 0);
  }

  pid_t ProgramPid() {
    EXPECT_TRUE(PollUntil(kTimeout, [&] { return work_.Exists("program.pid"); }));
    return std::stoi(work_.Read("program.pid"));
  }

  // Polls the pane until it shows, centred in the pane at its present size, what the headless
  // runner shows once the program has taken `keys` and waits.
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
    const bool seen = PollUntil(kTimeout, [&] {
      if (work_.Exists("status")) return true;
      const Pane pane = Capture();
      return OnlyFormsOf(pane, launch_.depth) && PaneShows(pane, cols_, rows_, w, pictures, launch_.depth, why);
    });
    if (work_.Exists("status")) return ::testing::AssertionFailure() << "appform ended with " << work_.Read("status");
    if (seen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not seen within the time limit: " << why;
  }

  // Polls the pane until its middle row shows `message` centred, black all around.
  ::testing::AssertionResult ShowsMessage(const std::string& message) {
    std::string why;
    const bool seen = PollUntil(kTimeout, [&] {
      const Pane pane = Capture();
      // Its columns: the UTF-8 bytes that start a character ("×" is 2 bytes, 1 column).
      const int width = static_cast<int>(std::count_if(message.begin(), message.end(), [](char ch) {
        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      }));
      const int col = (cols_ - width) / 2, row = rows_ / 2;
      if (RowText(pane, row, 0, cols_) != std::string(static_cast<std::size_t>(col), ' ') + message) {
        why = "the middle row reads \"" + RowText(pane, row, 0, cols_) + "\"";
        return false;
      }
      for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
          const PaneCell* cell = pane.At(r, c);
          if (!cell || !IsBlack(cell->bg) || (r != row && cell->glyph != " ")) {
            why = "cell " + std::to_string(c + 1) + "," + std::to_string(r + 1) + " is not black";
            return false;
          }
        }
      }
      return true;
    });
    if (seen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message \"" << message << "\" not seen: " << why;
  }

  ::testing::AssertionResult EndsWith(int status) {
    if (!PollUntil(kIntroTimeout, [&] { return work_.Exists("status"); })) {
      return ::testing::AssertionFailure() << "the program did not end";
    }
    if (work_.Read("status") != std::to_string(status) + "\n") {
      return ::testing::AssertionFailure() << "status " << work_.Read("status");
    }
    return ::testing::AssertionSuccess();
  }

  // Polls until the pane (tmux takes the program's last output in its own time) is off the
  // alternate screen with `text` on its first row.
  ::testing::AssertionResult FirstRowBecomes(const std::string& text) {
    std::string got;
    if (PollUntil(kTimeout, [&] {
          const Pane pane = Capture();
          got = RowText(pane, 0, 0, 1000);
          return !pane.alternateScreen && got == text;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the first row reads \"" << got << "\", not \"" << text << "\"";
  }

  // The terminal as it was, and cooked: lines edited by the terminal, typed keys echoed.
  void ExpectTerminalPutBack() {
    EXPECT_EQ(work_.Read("stty.after"), work_.Read("stty.before"));
    std::set<std::string> settings;
    std::istringstream in(work_.Read("stty.all"));
    std::string word;
    while (in >> word) settings.insert(word.back() == ';' ? word.substr(0, word.size() - 1) : word);
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) EXPECT_EQ(settings.count(flag), 1u) << flag;
  }

  ScratchDir work_;
  Launch launch_;
  int cols_ = 0, rows_ = 0;
  std::string socket_, socketPath_;
};

// ---- appform runs ----------------------------------------------------------------------------

// A run of appform in the pane: the key script typed in stages that each end where the program
// waits for a key, then the last keys, which end it.
struct Case {
  const char* name;
  Depth depth;
  std::vector<std::string> stages;
  std::string last;          // as sent to the pane
  std::string lastInScript;  // the same keys for the headless runner
  std::string file;          // a file the run writes, or empty
  std::size_t fileSize = 0;  // its size
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TerminalInTmux : public TmuxPane, public ::testing::WithParamInterface<Case> {};

TEST_P(TerminalInTmux, RunsAndPutsTheTerminalBack) {
  const Case& c = GetParam();
  Launch launch;
  launch.depth = c.depth;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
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
  ExpectTerminalPutBack();

  // What the program left, handed back to the terminal at the top of the pane: below its start
  // row after a normal end, in the depth's colours; its standard output ("^C") otherwise.
  std::string handedBack = h.out;
  std::erase(handedBack, '\r');
  if (h.exitCode == 0) handedBack = RowsBelowFirst(headless.Read("end.txt"));
  const std::vector<std::string> want = Lines(handedBack);
  ASSERT_FALSE(want.empty());
  ASSERT_TRUE(FirstRowBecomes(want[0]));
  const Pane pane = Capture();
  for (std::size_t r = 0; r < want.size(); ++r) {
    EXPECT_EQ(RowText(pane, static_cast<int>(r), 0, 1000), want[r]) << "pane row " << r + 1;
  }
  if (h.exitCode == 0) {
    EXPECT_TRUE(OnlyFormsOf(pane, c.depth));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Appform, TerminalInTmux,
    ::testing::Values(Case{"CoderApplication",
                           Depth::Direct,
                           {"<Down><Enter>", "kestrel<Enter>KS<Enter>", "<Enter><Enter>19<Enter>",
                            "<Enter><Enter><Enter><Enter><Enter><Enter>"},
                           "<Enter>",
                           "<Enter>",
                           "kestrel.APP",
                           211},
                      Case{"CtrlCAtTheMenu", Depth::Direct, {}, "<C-c>", "<C-Break>", "", 0},
                      // The menu and the credits handed back at the smaller depths.
                      Case{"QuitIn256Colours", Depth::Palette256, {}, "<Up><Enter>", "<Up><Enter>", "", 0},
                      Case{"QuitIn16Colours", Depth::Ansi16, {}, "<Up><Enter>", "<Up><Enter>", "", 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With NO_COLOR the hand-back comes without colours.
TEST_F(TmuxPane, NoColourHandsBackPlainText) {
  Launch launch;
  launch.noColour = true;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu (in colour all the same)";
  ASSERT_NO_FATAL_FAILURE(Send("<Up><Enter>"));
  ASSERT_TRUE(EndsWith(0));
  ASSERT_TRUE(FirstRowBecomes("Coding by marl, helloze to tod, wrenfield and corvane.."));
  const Pane pane = Capture();
  EXPECT_TRUE(pane.forms.empty()) << "colours in the hand-back";
}

// The text screen as the pane changes size: a message where it does not fit, the screen
// centred on black where it does, at once after each resize; the program runs on meanwhile and
// takes keys afterwards.
TEST_F(TmuxPane, TextScreenFollowsThePaneSize) {
  Launch launch;
  launch.cols = 60;
  launch.rows = 20;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(ShowsMessage("needs 80\u00D725, this terminal is 60\u00D720"));
  for (const auto& [cols, rows] : {std::pair{80, 25}, std::pair{120, 40}, std::pair{250, 70}}) {
    ASSERT_NO_FATAL_FAILURE(Resize(cols, rows));
    ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu at " << cols << "x" << rows;
  }
  ASSERT_NO_FATAL_FAILURE(Resize(79, 30));
  ASSERT_TRUE(ShowsMessage("needs 80\u00D725, this terminal is 79\u00D730"));
  ASSERT_NO_FATAL_FAILURE(Resize(100, 30));
  ASSERT_TRUE(ShowsWaitingScreen(""));
  ASSERT_NO_FATAL_FAILURE(Send("<Down><Enter>"));
  ASSERT_TRUE(ShowsWaitingScreen("<Down><Enter>")) << "a key after the resizes";
  ASSERT_NO_FATAL_FAILURE(Send("<C-c>"));
  ASSERT_TRUE(EndsWith(255));
  ExpectTerminalPutBack();
}

// Ctrl+Z: the program gives the terminal back (normal screen, the shell's mode, the shell's
// "Stopped" below its command line) and stops with the script that started it; fg: it takes
// the terminal again, draws the whole menu afresh and takes keys as before.
TEST_F(TmuxPane, CtrlZThenFgGivesAWorkingMenu) {
  Launch launch;
  launch.interactive = true;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu";
  ASSERT_NO_FATAL_FAILURE(Send("<C-z>"));
  std::string shown;
  ASSERT_TRUE(PollUntil(kTimeout, [&] {
    const Pane pane = Capture();
    shown.clear();
    bool stopped = false;
    for (int r = 0; r < static_cast<int>(pane.rows.size()); ++r) {
      const std::string row = RowText(pane, r, 0, 1000);
      shown += row + "|";
      if (row.find("Stopped") != std::string::npos) stopped = true;
      if (stopped && row == "$") return !pane.alternateScreen;
    }
    return false;
  })) << "the shell's screen after Ctrl+Z: \"" << shown << "\"";
  EXPECT_EQ(Format("#{cursor_flag}"), "1") << "the cursor is shown";
  ASSERT_NO_FATAL_FAILURE(Type("stty -g > stty.stopped"));
  ASSERT_TRUE(PollUntil(kTimeout, [&] { return work_.Exists("stty.stopped") && !work_.Read("stty.stopped").empty(); }));
  EXPECT_EQ(work_.Read("stty.stopped"), work_.Read("stty.before")) << "the terminal's mode while stopped";
  ASSERT_NO_FATAL_FAILURE(Type("fg"));
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu after fg";
  ASSERT_NO_FATAL_FAILURE(Send("<Down><Enter>"));
  ASSERT_TRUE(ShowsWaitingScreen("<Down><Enter>")) << "Down and Enter after fg";
  ASSERT_NO_FATAL_FAILURE(Send("<C-c>"));
  ASSERT_TRUE(EndsWith(255));
  ExpectTerminalPutBack();
}

// SIGTSTP sent to the program while it waits at the menu: it stops at once with the terminal
// put back (the normal screen, the terminal's own mode, the cursor shown); SIGCONT: it takes
// the terminal again, redraws the menu, and keys work as before. (Started from a shell with job
// control: a program whose process group no shell controls cannot be stopped.)
TEST_F(TmuxPane, StopAndContinueSignals) {
  Launch launch;
  launch.interactive = true;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu";
  const pid_t pid = ProgramPid();
  const std::string tty = Format("#{pane_tty}");
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(PollUntil(kTimeout, [&] { return !Capture().alternateScreen; })) << "still on the alternate screen";
  EXPECT_EQ(Format("#{cursor_flag}"), "1") << "the cursor is shown";
  const ToolResult mode = RunTool({"stty", "-F", tty, "-g"}, {}, 10s);
  EXPECT_EQ(mode.out, work_.Read("stty.before")) << "the terminal's mode while stopped";
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu after SIGCONT";
  ASSERT_NO_FATAL_FAILURE(Send("<Down><Enter>"));
  ASSERT_TRUE(ShowsWaitingScreen("<Down><Enter>")) << "Down and Enter after SIGCONT";
  ASSERT_NO_FATAL_FAILURE(Send("<C-c>"));
  ASSERT_TRUE(EndsWith(255));
  ExpectTerminalPutBack();
}

// ---- The intro's picture ---------------------------------------------------------------------

// Every cell the intro drew while on the alternate screen, over the whole run: where any
// pixel was not black (the picture's extent), the colours it used, and any cell left in the
// terminal's default colours.
struct IntroSeen {
  int top = 1 << 30, left = 1 << 30, bottom = -1, right = -1;
  std::set<long> colours;
  std::set<std::string> forms;
  std::string defaultCell;  // after the first frame was drawn whole
  bool drawn = false;
  int captures = 0;

  void Add(const Pane& pane, int cols, int rows) {
    if (!pane.alternateScreen) return;
    ++captures;
    forms.insert(pane.forms.begin(), pane.forms.end());
    bool whole = true;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const PaneCell* cell = pane.At(r, c);
        if (!cell || cell->Top().kind == PaneColour::Default || cell->Bottom().kind == PaneColour::Default) {
          if (drawn && defaultCell.empty()) defaultCell = std::to_string(c + 1) + "," + std::to_string(r + 1);
          whole = false;
          continue;
        }
        for (const PaneColour& p : {cell->Top(), cell->Bottom()}) {
          if (IsBlack(p)) continue;
          colours.insert(RgbOf(p));
          top = std::min(top, r);
          bottom = std::max(bottom, r);
          left = std::min(left, c);
          right = std::max(right, c);
        }
      }
    }
    drawn = drawn || whole;
  }
};

struct IntroCase {
  int cols, rows;
  Depth depth;
  double cellAspect;  // 0: not set, the default 2
};
void PrintTo(const IntroCase& c, std::ostream* os) { *os << c.cols << "x" << c.rows << " " << DepthName(c.depth); }

class IntroPicture : public TmuxPane, public ::testing::WithParamInterface<IntroCase> {};

// The picture, measured from the pane over the whole intro: as large as fits, 4:3 to within a
// cell for the cell aspect, centred, black around it, every cell drawn in the depth's colours,
// and the fades showing as more than one colour.
TEST_P(IntroPicture, FourByThreeCentredOnBlack) {
  const IntroCase& c = GetParam();
  Launch launch;
  launch.program = INTRO_PATH;
  launch.cols = c.cols;
  launch.rows = c.rows;
  launch.depth = c.depth;
  if (c.cellAspect > 0) launch.cellAspect = std::to_string(c.cellAspect);
  const double aspect = c.cellAspect > 0 ? c.cellAspect : kCellAspect;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  IntroSeen seen;
  ASSERT_TRUE(PollUntil(kIntroTimeout, [&] {
    if (work_.Exists("status")) return true;
    seen.Add(Capture(), c.cols, c.rows);
    return false;
  }, 20ms));
  ASSERT_TRUE(EndsWith(0));
  ExpectTerminalPutBack();
  ASSERT_GT(seen.captures, 5);
  EXPECT_TRUE(seen.drawn);
  EXPECT_EQ(seen.defaultCell, "") << "a cell in the terminal's default colours after the first frame";
  const int width = seen.right - seen.left + 1, height = seen.bottom - seen.top + 1;
  EXPECT_TRUE(width == c.cols || height == c.rows) << width << "x" << height << " does not fill the pane either way";
  EXPECT_TRUE(std::abs(width - 4.0 / 3.0 * height * aspect) <= 1.0 || std::abs(height - 0.75 * width / aspect) <= 1.0)
      << width << "x" << height << " is not 4:3";
  EXPECT_LE(std::abs(seen.left - (c.cols - 1 - seen.right)), 1) << "left " << seen.left << ", right " << seen.right;
  EXPECT_LE(std::abs(seen.top - (c.rows - 1 - seen.bottom)), 1) << "top " << seen.top << ", bottom " << seen.bottom;
  for (const std::string& f : seen.forms) EXPECT_TRUE(FormsOf(c.depth).count(f)) << f;
  EXPECT_GE(seen.colours.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Panes, IntroPicture,
                         ::testing::Values(IntroCase{80, 25, Depth::Direct, 0}, IntroCase{120, 40, Depth::Palette256, 2.5},
                                           IntroCase{250, 70, Depth::Direct, 0}, IntroCase{60, 20, Depth::Ansi16, 0}),
                         [](const ::testing::TestParamInfo<IntroCase>& info) {
                           return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows) +
                                  DepthName(info.param.depth) + (info.param.cellAspect > 0 ? "CellAspect" : "");
                         });

// A VGA_CELL_ASPECT that is not a number in range: the program does not start, says why and
// leaves the terminal as it was.
TEST_F(TmuxPane, BadCellAspectIsAUsageError) {
  Launch launch;
  launch.program = INTRO_PATH;
  launch.cellAspect = "wide";
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(EndsWith(64));
  ExpectTerminalPutBack();
  EXPECT_NE(work_.Read("stderr").find("VGA_CELL_ASPECT must be a number from 0.5 to 4.0"), std::string::npos)
      << work_.Read("stderr");
}

// Too small a pane for the picture: the message; the picture as soon as the pane is large
// enough; SIGTERM then ends the intro at once with 143 and the terminal put back.
TEST_F(TmuxPane, IntroInASmallPaneThenLarger) {
  Launch launch;
  launch.program = INTRO_PATH;
  launch.cols = 36;
  launch.rows = 10;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  ASSERT_TRUE(ShowsMessage("needs 40\u00D712, this terminal is 36\u00D710"));
  ASSERT_NO_FATAL_FAILURE(Resize(80, 25));
  IntroSeen seen;
  ASSERT_TRUE(PollUntil(kTimeout, [&] {
    seen.Add(Capture(), 80, 25);
    return !seen.colours.empty() || work_.Exists("status");
  })) << "no picture after the resize";
  ASSERT_FALSE(work_.Exists("status"));
  EXPECT_GE(seen.left, 6);
  EXPECT_LE(seen.right, 72);
  ASSERT_EQ(::kill(ProgramPid(), SIGTERM), 0);
  ASSERT_TRUE(EndsWith(128 + SIGTERM));
  ExpectTerminalPutBack();
  // The shell's screen as it was (tmux carries rows of the alternate screen over to it after a
  // resize unless the program clears it on leaving).
  EXPECT_TRUE(FirstRowBecomes("Terminated"));
  const Pane pane = Capture();
  for (int r = 1; r < static_cast<int>(pane.rows.size()); ++r) EXPECT_EQ(RowText(pane, r, 0, 1000), "") << "row " << r + 1;
}

// Ctrl+C twice during the intro (which reads no keys until its end): the second ends it at
// once with "^C" and 255.
TEST_F(TmuxPane, TwoCtrlCEndTheIntro) {
  Launch launch;
  launch.program = INTRO_PATH;
  launch.cols = 80;
  launch.rows = 25;
  ASSERT_NO_FATAL_FAILURE(Start(launch));
  IntroSeen seen;
  ASSERT_TRUE(PollUntil(kTimeout, [&] {
    seen.Add(Capture(), 80, 25);
    return !seen.colours.empty();
  })) << "no picture";
  ASSERT_NO_FATAL_FAILURE(Send("<C-c>"));
  ASSERT_NO_FATAL_FAILURE(Send("<C-c>"));
  if (!PollUntil(10s, [&] { return work_.Exists("status"); })) FAIL() << "the intro ran on after two Ctrl+C";
  EXPECT_EQ(work_.Read("status"), "255\n");
  ExpectTerminalPutBack();
  EXPECT_TRUE(FirstRowBecomes("^C"));
}

// ---- Signals ---------------------------------------------------------------------------------

// Ended by a signal at the menu: at once, the terminal put back all the same, and the shell
// sees the program killed by that signal.
class TerminalSignal : public TmuxPane, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignal, PutsTheTerminalBack) {
  const int signal = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(Launch{}));
  ASSERT_TRUE(ShowsWaitingScreen("")) << "the menu";
  ASSERT_EQ(::kill(ProgramPid(), signal), 0);
  ASSERT_TRUE(PollUntil(kTimeout, [&] { return work_.Exists("status"); })) << "appform did not end";
  EXPECT_EQ(work_.Read("status"), std::to_string(128 + signal) + "\n");
  EXPECT_EQ(work_.Read("stty.after"), work_.Read("stty.before"));
  // Off the alternate screen: the pane shows the shell's screen again (where the shell noted
  // the signal on the first row; it notes none for SIGINT), not the menu.
  EXPECT_TRUE(FirstRowBecomes(signal == SIGTERM ? "Terminated" : signal == SIGHUP ? "Hangup" : ""));
  const Pane pane = Capture();
  ASSERT_GT(pane.rows.size(), 1u);
  for (int r = 1; r < static_cast<int>(pane.rows.size()); ++r) {
    EXPECT_EQ(RowText(pane, r, 0, 1000), "") << "pane row " << r + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "SIGTERM"
                                              : info.param == SIGHUP ? "SIGHUP"
                                                                     : "SIGINT");
                         });

}  // namespace
