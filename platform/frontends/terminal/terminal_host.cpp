#include "platform/frontends/terminal/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/frontends/handback.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {

// What the signal handlers need to put the terminal back.
struct termios g_saved{};
std::atomic<int> g_restoreFd{-1};
std::atomic<bool> g_resized{false};
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";
constexpr auto kEscapePause = std::chrono::milliseconds(30);
constexpr char32_t kUpperHalf = 0x2580;

void RestoreTerminal(int fd) {
  if (fd < 0) return;
  ssize_t unused = ::write(fd, kLeave, sizeof kLeave - 1);
  (void)unused;
  ::tcsetattr(fd, TCSAFLUSH, &g_saved);
}

void OnFatalSignal(int sig) {
  RestoreTerminal(g_restoreFd.exchange(-1));
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnResize(int) { g_resized = true; }

// Appends the decimal digits of `v`; the terminal's output is built this way instead of
// through printf because a picture that changes every frame sends thousands of colours.
void AppendNumber(std::string& out, unsigned v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += digits[--n];
}

// "\x1b[38;2;R;G;Bm" for a foreground (selector 38) or background (48) colour.
void AppendColour(std::string& out, unsigned selector, std::uint32_t rgb) {
  out += "\x1b[";
  AppendNumber(out, selector);
  out += ";2;";
  AppendNumber(out, rgb >> 16);
  out += ';';
  AppendNumber(out, (rgb >> 8) & 0xFF);
  out += ';';
  AppendNumber(out, rgb & 0xFF);
  out += 'm';
}

void AppendMoveTo(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, static_cast<unsigned>(row + 1));
  out += ';';
  AppendNumber(out, static_cast<unsigned>(col + 1));
  out += 'H';
}

}  // namespace

TerminalHost::TerminalHost(int inFd, int outFd) : in_(inFd), out_(outFd) {}

TerminalHost::~TerminalHost() {
  if (active_) RestoreTerminal(g_restoreFd.exchange(-1));
}

void TerminalHost::Begin() {
  ::tcgetattr(out_, &g_saved);
  struct termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(out_, TCSAFLUSH, &raw);
  g_restoreFd = out_;
  active_ = true;
  struct sigaction sa{};
  sa.sa_handler = OnFatalSignal;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnResize;
  ::sigaction(SIGWINCH, &sa, nullptr);
  QuerySize();
  Write("\x1b[?1049h\x1b[?25l\x1b[2J");
}

void TerminalHost::QuerySize() {
  struct winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    termCols_ = ws.ws_col;
    termRows_ = ws.ws_row;
  }
  shown_.clear();  // everything is drawn anew
}

void TerminalHost::Write(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(out_, s.data() + done, s.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void TerminalHost::PollInput(Machine& m) {
  char buf[256];
  for (;;) {
    struct pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n <= 0) break;
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    lastInput_ = std::chrono::steady_clock::now();
  }
  if (decoder_.Pending() && std::chrono::steady_clock::now() - lastInput_ >= kEscapePause) decoder_.Flush();
  for (const KeyStroke& k : decoder_.Take()) {
    if (k.ctrlBreak) OnBreakRequest(m);
    m.PressKey(k);
  }
}

void TerminalHost::OnRetrace(Machine& m, std::uint64_t) {
  PollInput(m);
  Present(m);
}

KeyWait TerminalHost::OnKeyWait(Machine& m) {
  PollInput(m);
  return m.keyboard.Empty() ? KeyWait::Advance : KeyWait::Pressed;
}

void TerminalHost::OnBell() { Write("\a"); }

void TerminalHost::BuildTextCells(const Machine& m, std::vector<Cell>& cells, int& cols, int& rows) {
  const vga::Adapter& a = m.adapter;
  const vga::TextCellDecoder decoder(a, m.Frame());
  cols = decoder.Columns();
  rows = decoder.Rows();
  const auto rgb = vga::DacToRgb(a);
  cells.resize(static_cast<std::size_t>(cols) * rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const vga::TextCellLook look = decoder.Cell(r, c);
      Cell& cell = cells[static_cast<std::size_t>(r) * cols + c];
      cell.glyph = Cp437ToUnicode(look.ch);
      cell.fg = rgb[vga::AttributeToDac(a, look.fg)];
      cell.bg = rgb[vga::AttributeToDac(a, look.bg)];
    }
  }
}

// Each cell shows two pixels, the upper half block in the upper one's colour over the lower
// one's, sampled from the picture scaled to the terminal.
void TerminalHost::BuildPictureCells(const Machine& m, std::vector<Cell>& cells, int cols, int rows) {
  vga::Render(m.adapter, m.Frame(), picture_);
  const vga::Picture& p = picture_;
  cells.resize(static_cast<std::size_t>(cols) * rows);
  for (int r = 0; r < rows; ++r) {
    const int yTop = (4 * r + 1) * p.height / (4 * rows);
    const int yBottom = (4 * r + 3) * p.height / (4 * rows);
    for (int c = 0; c < cols; ++c) {
      const int x = (2 * c + 1) * p.width / (2 * cols);
      Cell& cell = cells[static_cast<std::size_t>(r) * cols + c];
      cell.glyph = kUpperHalf;
      cell.fg = p.At(x, yTop);
      cell.bg = p.At(x, yBottom);
    }
  }
}

void TerminalHost::Present(const Machine& m) {
  if (g_resized.exchange(false)) QuerySize();
  std::vector<Cell>& cells = cells_;
  int cols, rows;
  const bool text = !vga::ShowsGraphics(m.adapter);
  if (text) {
    BuildTextCells(m, cells, cols, rows);
  } else {
    cols = termCols_;
    rows = termRows_;
    BuildPictureCells(m, cells, cols, rows);
  }
  std::string& out = output_;
  out.clear();
  if (cols != shownCols_ || rows != shownRows_ || shown_.size() != cells.size()) {
    out += "\x1b[0m\x1b[2J";
    shown_.assign(cells.size(), Cell{0, 1, 1});
    shownCols_ = cols;
    shownRows_ = rows;
  }
  // Only what changed since the last frame is sent, and a colour only when it differs from
  // the terminal's current one. A cell that shows no ink (a blank, or a half block whose two
  // halves match) is sent as a blank in its background colour.
  bool colourKnown = false;
  std::uint32_t termFg = 0, termBg = 0;
  int atRow = -1, atCol = -1;
  const int showRows = std::min(rows, termRows_), showCols = std::min(cols, termCols_);
  for (int r = 0; r < showRows; ++r) {
    for (int c = 0; c < showCols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      const Cell& cell = cells[i];
      if (cell == shown_[i]) continue;
      if (r != atRow || c != atCol) AppendMoveTo(out, r, c);
      const bool blank = cell.glyph == U' ' || (cell.glyph == kUpperHalf && cell.fg == cell.bg);
      if (!colourKnown) {
        AppendColour(out, 38, cell.fg);
        AppendColour(out, 48, cell.bg);
        termFg = cell.fg;
        termBg = cell.bg;
        colourKnown = true;
      } else {
        if (!blank && cell.fg != termFg) {
          AppendColour(out, 38, cell.fg);
          termFg = cell.fg;
        }
        if (cell.bg != termBg) {
          AppendColour(out, 48, cell.bg);
          termBg = cell.bg;
        }
      }
      if (blank) {
        out += ' ';
      } else {
        AppendUtf8(out, cell.glyph);
      }
      atRow = r;
      atCol = c + 1;
      shown_[i] = cell;
    }
  }
  // The hardware cursor, blinking with the display's own rhythm left to the terminal.
  std::string cursor = "\x1b[?25l";
  if (text) {
    const vga::CursorLook look = vga::Cursor(m.adapter);
    if (look.enabled && look.row >= 0 && look.row < termRows_ && look.col < termCols_) {
      const bool block = look.startLine < 8;
      cursor.clear();
      AppendMoveTo(cursor, look.row, look.col);
      cursor += block ? "\x1b[2 q\x1b[?25h" : "\x1b[4 q\x1b[?25h";
    }
  }
  if (!out.empty() || cursor != cursorState_) {
    out += cursor;
    cursorState_ = cursor;
    Write(out);
  }
}

void TerminalHost::End(const Machine& m, int exitCode) {
  if (!active_) return;
  RestoreTerminal(g_restoreFd.exchange(-1));
  active_ = false;
  Write(HandBackText(m, exitCode, stdout_, HandBackInColour(out_)));
}

RunOutcome RunInTerminal(const Program& program, int inFd, int outFd) {
  Machine m;
  TerminalHost host(inFd, outFd);
  host.Begin();
  const RunOutcome outcome = RunProgram(m, host, program, TimeMode::Realtime);
  host.End(m, outcome.code);
  return outcome;
}

}  // namespace platform
