#include "platform/frontends/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/frontends/handback.h"
#include "platform/frontends/settings.h"
#include "platform/frontends/terminal/layout.h"
#include "platform/vga/registers.h"

namespace platform {

namespace {

constexpr auto kEscapePause = std::chrono::milliseconds(30);
// How long the end of a run waits for the terminal to take the frame in flight.
constexpr auto kEndDrain = std::chrono::milliseconds(1000);
// The launcher's status for a usage error (a setting that is not valid).
constexpr int kUsageStatus = 64;
// What the frames may send on average, in bytes a second for each cell of the terminal: about
// 440 KB/s for 80x25, where the intro's moving picture in 24-bit colour takes 12 to 30 KB a
// frame. A frame is sent when what the frames before sent is within this share; the ones in
// between are dropped, so the frame rate falls where frames are heavy (about 25 a second for
// that picture) and stays at the refresh rate where they are light (typing, 16 colours). Up to
// a tenth of a second's share is saved up while little changes.
constexpr double kLineBytesPerCellSecond = 220;
constexpr double kLineBudgetBurst = 0.1;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kMessageGrey = 0xAAAAAA;

void WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<TerminalOptions> TerminalOptionsFromEnvironment(std::string& error) {
  TerminalOptions o;
  o.depth = DepthFromEnvironment();
  o.cellAspect = kDefaultCellAspect;
  if (const auto v = Setting("VGA_CELL_ASPECT")) {
    const auto aspect = ParseCellAspect(*v);
    if (!aspect) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "VGA_CELL_ASPECT must be a number from %.1f to %.1f (a cell's height over its width), not '%s'",
                    kMinCellAspect, kMaxCellAspect, v->c_str());
      error = buf;
      return std::nullopt;
    }
    o.cellAspect = *aspect;
  }
  return o;
}

TerminalHost::TerminalHost(int inFd, int outFd, const TerminalOptions& options)
    : in_(inFd), out_(outFd), options_(options), tty_(inFd, outFd), colours_(options.depth), encoder_(options.depth) {}

TerminalHost::~TerminalHost() = default;

void TerminalHost::Begin() {
  tty_.Take();
  Redraw();
}

void TerminalHost::Redraw() {
  tty_.QuerySize(termCols_, termRows_);
  encoder_.Reset(termCols_, termRows_);
}

void TerminalHost::AnswerSignals() {
  if (Tty::TakeStopRequest()) {
    tty_.Stop(false);
    Redraw();
  }
  if (Tty::TakeContinued()) {
    // Continued after a stop that did not come through the handler (SIGSTOP): the shell may
    // have set its own mode and screen meanwhile.
    tty_.Retake();
    Redraw();
  }
  if (Tty::TakeResized()) Redraw();
}

void TerminalHost::PollInput(Machine& m) {
  char buf[256];
  for (;;) {
    struct pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n <= 0) break;
    std::string_view bytes(buf, static_cast<std::size_t>(n));
    // The suspend key stops the program as it would in the terminal's own mode; what was typed
    // before it reaches the program first, what follows it after the return.
    while (!bytes.empty()) {
      const std::size_t at =
          tty_.SuspendByte() < 0 ? std::string_view::npos : bytes.find(static_cast<char>(tty_.SuspendByte()));
      decoder_.Feed(bytes.substr(0, at));
      for (const KeyStroke& k : decoder_.Take()) {
        if (k.ctrlBreak) OnBreakRequest(m);
        m.PressKey(k);
      }
      if (at == std::string_view::npos) break;
      tty_.Stop(true);
      Redraw();
      bytes.remove_prefix(at + 1);
    }
    lastInput_ = std::chrono::steady_clock::now();
  }
  if (decoder_.Pending() && std::chrono::steady_clock::now() - lastInput_ >= kEscapePause) decoder_.Flush();
  for (const KeyStroke& k : decoder_.Take()) {
    if (k.ctrlBreak) OnBreakRequest(m);
    m.PressKey(k);
  }
}

void TerminalHost::OnRetrace(Machine& m, std::uint64_t) {
  AnswerSignals();
  PollInput(m);
  Present(m);
}

KeyWait TerminalHost::OnKeyWait(Machine& m) {
  AnswerSignals();
  PollInput(m);
  return m.keyboard.Empty() ? KeyWait::Advance : KeyWait::Pressed;
}

void TerminalHost::OnBell() { tty_.output().Send("\a"); }

void TerminalHost::Present(const Machine& m) {
  const double perSecond = kLineBytesPerCellSecond * termCols_ * termRows_;
  lineBudget_ = std::min(lineBudget_ + perSecond / kRefreshHz, perSecond * kLineBudgetBurst);
  // The terminal has not taken the previous frame yet, or the frames before used up the line's
  // share: this one is dropped.
  if (!tty_.output().Flush() || lineBudget_ < 0) return;
  BuildScreen(m);
  frame_.clear();
  encoder_.Encode(cells_, cursor_, frame_);
  if (frame_.empty()) return;
  tty_.output().Send(frame_);
  lineBudget_ -= static_cast<double>(frame_.size());
}

void TerminalHost::BuildScreen(const Machine& m) {
  const TermColour black = colours_.Map(kBlack);
  cells_.assign(static_cast<std::size_t>(termCols_) * static_cast<std::size_t>(termRows_), TermCell{U' ', black, black});
  cursor_ = CursorShape{};
  if (vga::ShowsGraphics(m.adapter)) {
    const Placement p = PlacePicture(termCols_, termRows_, options_.cellAspect);
    if (p.fits) {
      BuildPicture(m, p.col, p.row, p.cols, p.rows);
    } else {
      BuildMessage(TooSmallMessage(p, termCols_, termRows_));
    }
    return;
  }
  const vga::TextCellDecoder text(m.adapter, m.Frame());
  const Placement p = PlaceText(termCols_, termRows_, text.Columns(), text.Rows());
  if (p.fits) {
    BuildText(m, text, p.col, p.row);
  } else {
    BuildMessage(TooSmallMessage(p, termCols_, termRows_));
  }
}

void TerminalHost::BuildText(const Machine& m, const vga::TextCellDecoder& text, int col0, int row0) {
  const vga::Adapter& a = m.adapter;
  const auto rgb = vga::DacToRgb(a);
  TermColour colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = colours_.Map(rgb[vga::AttributeToDac(a, i)]);
  for (int r = 0; r < text.Rows(); ++r) {
    TermCell* row = &cells_[static_cast<std::size_t>(row0 + r) * termCols_ + col0];
    for (int c = 0; c < text.Columns(); ++c) {
      const vga::TextCellLook look = text.Cell(r, c);
      TermCell& cell = row[c];
      cell.glyph = Cp437ToUnicode(look.ch);
      cell.bg = colour[look.bg & 15];
      cell.fg = cell.glyph == U' ' ? cell.bg : colour[look.fg & 15];
    }
  }
  const vga::CursorLook look = vga::Cursor(a);
  if (look.enabled && look.row >= 0 && look.col >= 0) {
    cursor_.visible = true;
    cursor_.row = row0 + look.row;
    cursor_.col = col0 + look.col;
    cursor_.block = look.startLine < 8;
  }
}

// Each cell shows two pixels, the upper half block in the upper one's colour over the lower
// one's, sampled at their centres from the picture scaled to the cells.
void TerminalHost::BuildPicture(const Machine& m, int col0, int row0, int cols, int rows) {
  vga::Render(m.adapter, m.Frame(), picture_);
  const vga::Picture& p = picture_;
  for (int r = 0; r < rows; ++r) {
    const int yTop = (4 * r + 1) * p.height / (4 * rows);
    const int yBottom = (4 * r + 3) * p.height / (4 * rows);
    TermCell* row = &cells_[static_cast<std::size_t>(row0 + r) * termCols_ + col0];
    for (int c = 0; c < cols; ++c) {
      const int x = (2 * c + 1) * p.width / (2 * cols);
      row[c] = TermCell{kPixelPair, colours_.Map(p.At(x, yTop)), colours_.Map(p.At(x, yBottom))};
    }
  }
}

void TerminalHost::BuildMessage(const std::u32string& text) {
  const TermColour grey = colours_.Map(kMessageGrey), black = colours_.Map(kBlack);
  const int cols = static_cast<int>(text.size());
  if (cols == 0 || cols > termCols_) return;
  TermCell* row = &cells_[static_cast<std::size_t>(termRows_ / 2) * termCols_ + (termCols_ - cols) / 2];
  for (int c = 0; c < cols; ++c) {
    const char32_t g = text[static_cast<std::size_t>(c)];
    row[c] = g == U' ' ? TermCell{U' ', black, black} : TermCell{g, grey, black};
  }
}

void TerminalHost::End(const Machine& m, int exitCode) {
  if (!tty_.taken()) return;
  tty_.output().Drain(kEndDrain);
  tty_.Release();
  WriteAll(out_, HandBackText(m, exitCode, stdout_, HandBackInColour(out_)));
}

RunOutcome RunInTerminal(const Program& program, int inFd, int outFd) {
  std::string error;
  const auto options = TerminalOptionsFromEnvironment(error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.c_str());
    return RunOutcome{kUsageStatus, {}};
  }
  Machine m;
  TerminalHost host(inFd, outFd, *options);
  host.Begin();
  const RunOutcome outcome = RunProgram(m, host, program, TimeMode::Realtime);
  host.End(m, outcome.code);
  return outcome;
}

}  // namespace platform
