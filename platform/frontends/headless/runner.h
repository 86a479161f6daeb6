// Runs a program headless: a fresh machine set up as asked, keys from a script, screens and
// pictures written at chosen retraces and at exit. Shared by vgarun, the programs' headless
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
class KeyScriptReader;

struct RunOptions {
  void (*entry)() = nullptr;
  // The key script: its text, or a reader that reads it as the program needs keys (which then
  // takes the place of the text). With neither, no script is given: a wait for a key stops the
  // run. A script that can be read twice is checked whole before the run (see CheckAhead).
  std::optional<std::string> keys;
  KeyScriptReader* keyReader = nullptr;
  std::optional<std::string> screen;       // 4000 bytes of cells at start
  int cursorCol = 1, cursorRow = 1;        // cursor at start
  int mode = 3;                            // video mode at start
  std::string programFile;                 // what ProgramPath names
  // Written at exit, through WriteOutputFile (output_file.h).
  std::string textOut, binOut, shotOut;
  std::vector<std::pair<std::uint64_t, std::string>> shotAt, textAt, binAt;
  bool realtime = false;
  bool renderEveryFrame = false;  // render each frame (benchmarks)
  // When set, receives every frame: the picture on screen when each retrace began (what
  // --shot-at writes), in order, from retrace 1 on (recordings).
  std::function<void(const vga::Picture&)> onFrame;
};

struct RunResult {
  // The program's exit code; 124 (kStatusNoKeys) when it was stopped waiting for a key the
  // script did not have, 64 (kStatusUsage) when the key script broke.
  int exitCode = 0;
  std::uint64_t retraces = 0;
  std::uint64_t lateFrames = 0;  // real time only: retraces reached a frame or more late
  bool scriptExhausted = false;
  bool noScript = false;       // stopped for a key, and no key script was given at all
  bool invalidScript = false;  // the key script was found broken before the run: nothing ran
  std::string scriptError;     // the key script's fault, before or during the run
  std::vector<std::string> errors;  // each output that could not be written, one line each
  // Keys the program never took: the first few as the script wrote them, and how many in all
  // (unreadMore: more than that, not all counted).
  std::vector<std::string> unreadKeys;
  std::uint64_t unreadCount = 0;
  bool unreadMore = false;

  // The status the run ends with: 64 for a broken key script, else 74 (kStatusOutput) when an
  // output failed, else exitCode.
  int Status() const;
  // A warning naming the keys the program never took; empty when it took them all.
  std::string UnreadKeysWarning() const;
};

// Runs the program; `inspect`, when given, sees the machine after the program ended.
RunResult RunHeadless(const RunOptions& options, void (*inspect)(const Machine&) = nullptr);


}  // namespace platform
