// The emulated PC: the adapter, its refresh clock, the keyboard, the BIOS data the programs
// depend on, the DOS file and heap state and the console. The program-facing functions of
// api.h act on the current machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga/adapter.h"

namespace platform {

// 449 scan lines a frame at 70.086 Hz; the vertical retrace is the first 2 lines of a frame.
inline constexpr int kLinesPerFrame = 449;
inline constexpr int kRetraceLines = 2;
inline constexpr double kRefreshHz = 70.086;
// The same rate in refreshes per 1000 s, for exact integer time arithmetic.
inline constexpr std::uint64_t kRefreshesPer1000s = 70086;

// What a real-time run reports at its end: how many retraces began, and how many of them were
// reached a frame or more late (frames the display missed).
struct RunStats {
  std::uint64_t retraces = 0;
  std::uint64_t lateFrames = 0;
};

// How the program ended: thrown by whatever ends it, caught by RunProgram.
struct ProgramExit {
  int code;
};
[[noreturn]] inline void EndProgram(int code) { throw ProgramExit{code}; }

enum class TimeMode { Virtual, Realtime };

struct BiosData {
  std::uint8_t mode = 3;
  std::uint8_t columns = 80;
  std::uint8_t cursorCol = 0;  // 0-based
  std::uint8_t cursorRow = 0;
  std::uint16_t cursorType = 0x0607;
};

struct DosState {
  std::string programPath;
  std::size_t heapLimit = 400 * 1024;  // what a DOS program of this size has left
  std::size_t heapUsed = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> heapBlocks;
  int recordFd = -1;
  std::uint16_t recordSize = 0;
  std::int64_t recordPos = 0;
  // The text file being written: its bytes go to a temporary file beside the name, which
  // takes the name when the file is closed complete (see CreateTextFile).
  int textFd = -1;
  int textDirFd = -1;         // the folder both names are in
  std::string textName;       // the name the file takes when complete
  std::string textTempName;   // where its bytes go until then
  std::vector<std::uint8_t> textBuffer;
};

struct ConsoleState {
  std::uint8_t currentAttr = 0x07;
  int pendingScan = -1;  // scan code owed after a 0 character
};

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  vga::Adapter adapter;
  Keyboard keyboard;
  BiosData bios;
  DosState dos;
  ConsoleState console;
  Host* host = nullptr;
  // When set, every port write is recorded here in order (register sequences in tests).
  struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortWrite&) const = default;
  };
  std::vector<PortWrite>* portLog = nullptr;
  bool interruptsEnabled = true;

  // ---- Clock ----
  TimeMode timeMode = TimeMode::Virtual;
  std::uint64_t line = kRetraceLines;  // scan lines since power-on
  std::uint64_t retraces = 0;          // retraces begun since the program started
  std::uint64_t lateFrames = 0;        // real time: retraces reached a frame or more after their due time
  std::uint64_t Frame() const { return line / kLinesPerFrame; }
  bool InRetrace() const { return line % kLinesPerFrame < kRetraceLines; }
  // Reads the input status register: bit 3 vertical retrace, bit 0 display disabled. The
  // clock moves on with every read, so that a program polling the port never spins (in
  // virtual time the move is instant, in real time the read sleeps): inside the retrace to its
  // end, in the display period to the frame's last line, and from there into the next
  // retrace. A program sees each retrace once, whether it waits for the start only or for the
  // end and then the start.
  std::uint8_t ReadStatus();
  // Runs the clock to the start of the next vertical retrace.
  void AdvanceToNextRetrace();
  // Starts real-time pacing from now.
  void StartPacing();

  // ---- Keyboard ----
  // A key typed and let go: make code on port 0x60 now, its break code after the hold time.
  void PressKey(const KeyStroke& k);
  // For front-ends that see real presses and releases: the key into the BIOS buffer (or the
  // Ctrl-Break flag), and the controller's data port on its own.
  void BufferKey(const KeyStroke& k);
  // A physical key pressed and released (set-1 make code, 1..127). A release sooner than the
  // hold time after the press (a quick tap, or a press and release that reached the host
  // together) leaves the make code on port 0x60 until the hold time is over, so that a
  // program polling the port once a frame still sees the key down.
  void KeyDown(std::uint8_t make);
  void KeyUp(std::uint8_t make);
  // BIOS keyboard read: waits (through the host) until a key is buffered.
  std::uint16_t BiosReadKey();

  void SetProgramPath(std::string path) { dos.programPath = std::move(path); }
  void WriteStdout(std::string_view bytes);

  // Ports and memory as the CPU sees them.
  void Out8(std::uint16_t port, std::uint8_t value);
  std::uint8_t In8(std::uint16_t port);

 private:
  void BeginRetrace();
  // Real time: sleeps until the clock's line is due; returns how late it was reached, in seconds.
  double Pace();
  std::chrono::steady_clock::time_point paceStart_{};
  std::uint64_t paceStartLine_ = 0;
  bool statusToggle_ = false;
};

Machine& CurrentMachine();
// Makes `m` the machine that api.h acts on (nullptr to detach).
void SetCurrentMachine(Machine* m);

// A program as a front-end starts it: its name, its entry and the file its program path
// names.
struct Program {
  std::string name;
  void (*entry)() = nullptr;
  std::string path;
};

// How a run ended: the program's exit code and the clock's account of the run.
struct RunOutcome {
  int code = 0;
  RunStats stats;
};

// Runs `program` on `m` with `host` until it halts, in virtual or real time. The machine is
// the current one (the one api.h acts on) for the run only. Anything but the program's own
// end (a host's exception) passes through, with the machine detached all the same.
RunOutcome RunProgram(Machine& m, Host& host, const Program& program, TimeMode time);

}  // namespace platform
