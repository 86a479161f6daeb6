// The terminal front-end: the adapter's picture in a terminal, keys decoded from the terminal's
// byte sequences, the terminal put back on every exit and while the program is stopped.
//
// Each retrace, the cells the terminal should show are built afresh: the text screen cell for
// cell (code page 437 as Unicode, colours from the DAC so that fades show, blinking drawn in
// the adapter's rhythm), or the graphics picture as half-block cells at 4:3 (VGA_CELL_ASPECT
// tells a cell's height over its width), centred on black; or a short message where the
// terminal is too small. The frame encoder sends what changed; when the terminal has not yet
// taken the previous frame, the new one is dropped, so the program's pace never waits on the
// terminal and the picture catches up with the newest frame as soon as it can.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontends/terminal/colour.h"
#include "platform/frontends/terminal/frame_encoder.h"
#include "platform/frontends/terminal/key_decoder.h"
#include "platform/frontends/terminal/tty.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

struct TerminalOptions {
  ColourDepth depth = ColourDepth::Direct;
  double cellAspect = 2.0;
};

// The options from the settings and the environment (VGA_CELL_ASPECT; TERM and COLORTERM for
// the colour depth); nothing, and `error` filled, when a setting is not valid.
std::optional<TerminalOptions> TerminalOptionsFromEnvironment(std::string& error);

class TerminalHost : public Host {
 public:
  TerminalHost(int inFd, int outFd, const TerminalOptions& options);
  ~TerminalHost() override;

  // Takes the terminal (tty.h).
  void Begin();
  // Puts the terminal back and hands back what the program left (handback.h).
  void End(const Machine& m, int exitCode);

  void OnRetrace(Machine& m, std::uint64_t n) override;
  KeyWait OnKeyWait(Machine& m) override;
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  void OnBell() override;

 private:
  void PollInput(Machine& m);
  // Answers what the signal handlers noted: a stop, a return from one, a resize.
  void AnswerSignals();
  void Redraw();
  void Present(const Machine& m);
  // The cells (and the cursor) the terminal should show for the machine as it stands.
  void BuildScreen(const Machine& m);
  void BuildText(const Machine& m, const vga::TextCellDecoder& text, int col, int row);
  void BuildPicture(const Machine& m, int col, int row, int cols, int rows);
  void BuildMessage(const std::u32string& text);

  int in_, out_;
  TerminalOptions options_;
  Tty tty_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastInput_{};
  ColourMapper colours_;
  FrameEncoder encoder_;
  int termCols_ = 80, termRows_ = 25;
  std::vector<TermCell> cells_;
  CursorShape cursor_;
  vga::Picture picture_;
  std::string frame_;
  double lineBudget_ = 0;  // bytes the next frames may send (line budget, terminal_host.cpp)
  std::string stdout_;
};

// Runs `program` on a real-time machine shown in the terminal on `inFd`/`outFd`. A setting
// that is not valid ends it before the start with status 64, saying so on standard error.
RunOutcome RunInTerminal(const Program& program, int inFd, int outFd);

}  // namespace platform
