// Runs a program headless: a fresh machine set up as asked, keys from a script, screens and
// pictures written at chosen retraces and at exit. Shared by vgarun, the programs' interim
// launcher and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vga {
struct Picture;
}

namespace platform {

class Machine;

struct RunOptions {
  void (*entry)() = nullptr;
  std::string keys;                        // key script text
  std::optional<std::string> screen;       // 4000 bytes of cells at start
  int cursorCol = 1, cursorRow = 1;        // cursor at start
  int mode = 3;                            // video mode at start
  std::string programFile;                 // what ProgramPath names
  std::string textOut, binOut, shotOut;    // at exit
  std::vector<std::pair<std::uint64_t, std::string>> shotAt, textAt, binAt;
  bool stats = false;
  bool realtime = false;
  bool renderEveryFrame = false;  // render each frame (benchmarks)
  // When set, receives every frame: the picture on screen when each retrace began (what
  // --shot-at writes), in order, from retrace 1 on (recordings).
  std::function<void(const vga::Picture&)> onFrame;
};

struct RunResult {
  int exitCode = 0;         // the program's, or 124 when the script ran out, 2 on a usage fault
  std::uint64_t retraces = 0;
  std::uint64_t lateFrames = 0;  // real time only: retraces reached a frame or more late
  bool scriptExhausted = false;
  bool invalidScript = false;  // the key script did not parse; nothing ran
  std::string error;        // a fault of the runner itself (unwritable output file)
};

// Runs the program; `inspect`, when given, sees the machine after the program ended.
RunResult RunHeadless(const RunOptions& options, void (*inspect)(const Machine&) = nullptr);

// How many retraces the run that `options` describe lasts, found by running it in virtual
// time with nothing rendered or written (the machine is the same every run, so the count is
// that of the real run). Only for a program that changes no file: it runs twice.
std::uint64_t RunLength(const RunOptions& options);

}  // namespace platform
