// The terminal front-end: the adapter's picture in a terminal (raw mode, alternate screen,
// 24-bit colour cells built from the DAC so that fades show, code page 437 as Unicode, the
// 256-colour picture as half-block cells scaled to the terminal), keys decoded from the
// terminal's byte sequences, and the terminal put back on every exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontends/terminal/key_decoder.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

class TerminalHost : public Host {
 public:
  TerminalHost(int inFd, int outFd);
  ~TerminalHost() override;

  // Raw mode, alternate screen; the terminal is put back by End, by the destructor, and by
  // the handlers of SIGTERM, SIGHUP, SIGINT and SIGQUIT.
  void Begin();
  // Leaves the alternate screen and hands back what the program left (handback.h).
  void End(const Machine& m, int exitCode);

  void OnRetrace(Machine& m, std::uint64_t n) override;
  KeyWait OnKeyWait(Machine& m) override;
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  void OnBell() override;

 private:
  struct Cell {
    char32_t glyph = 0;
    std::uint32_t fg = 0, bg = 0;
    bool operator==(const Cell&) const = default;
  };
  void PollInput(Machine& m);
  void Present(const Machine& m);
  void BuildTextCells(const Machine& m, std::vector<Cell>& cells, int& cols, int& rows);
  void BuildPictureCells(const Machine& m, std::vector<Cell>& cells, int cols, int rows);
  void Write(const std::string& s);
  void QuerySize();

  int in_, out_;
  bool active_ = false;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastInput_{};
  std::vector<Cell> cells_;   // this frame's cells
  std::vector<Cell> shown_;   // what the terminal shows
  vga::Picture picture_;      // the graphics-mode picture the cells are sampled from
  std::string output_;        // the bytes of one frame
  int shownCols_ = 0, shownRows_ = 0;
  int termCols_ = 80, termRows_ = 25;
  std::string cursorState_;
  std::string stdout_;
};

// Runs `program` on a real-time machine shown in the terminal on `inFd`/`outFd`.
RunOutcome RunInTerminal(const Program& program, int inFd, int outFd);

}  // namespace platform
