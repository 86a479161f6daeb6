#include "platform/machine.h"

#include <csignal>
#include <thread>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/bios.h"
#include "platform/dos.h"

namespace platform {

namespace {
Machine* g_current = nullptr;
constexpr double kLineSeconds = 1.0 / (kRefreshHz * kLinesPerFrame);
// Behind by more than this (the host was suspended, say), real time starts afresh instead of
// racing through the backlog.
constexpr double kResyncSeconds = 0.25;

#ifdef __EMSCRIPTEN__
// In a web page the program runs on the browser's only thread: a wait hands control back to
// the browser (Asyncify unwinds the program and a timer resumes it) instead of blocking it.
// Waits under a millisecond are skipped, the browser's timers being coarser than that.
void SleepUntil(std::chrono::steady_clock::time_point due) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
  if (ms >= 1) emscripten_sleep(static_cast<unsigned>(ms));
}
// A program too far behind real time to wait at all still lets the page draw and take keys.
void YieldAfterResync() { emscripten_sleep(0); }
#else
void SleepUntil(std::chrono::steady_clock::time_point due) { std::this_thread::sleep_until(due); }
void YieldAfterResync() {}
#endif
}  // namespace

Machine::Machine() {
  // Power-on: the BIOS leaves the adapter in colour text mode 3.
  BiosSetMode(*this, 0x03);
  vga::LatchStartAddress(adapter);
}

Machine::~Machine() {
  if (dos.recordFd >= 0) ::close(dos.recordFd);
  // A program stopped while writing a text file leaves what the name held before.
  DiscardTextFile(dos);
  if (g_current == this) g_current = nullptr;
}

Machine& CurrentMachine() { return *g_current; }
void SetCurrentMachine(Machine* m) { g_current = m; }

void Machine::StartPacing() {
  paceStart_ = std::chrono::steady_clock::now();
  paceStartLine_ = line;
}

double Machine::Pace() {
  if (timeMode != TimeMode::Realtime) return 0;
  const auto due = paceStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>((line - paceStartLine_) * kLineSeconds));
  const auto now = std::chrono::steady_clock::now();
  if (due > now) {
    SleepUntil(due);
    return 0;
  }
  const double late = std::chrono::duration<double>(now - due).count();
  if (late > kResyncSeconds) {
    StartPacing();
    YieldAfterResync();
  }
  return late;
}

void Machine::BeginRetrace() {
  ++retraces;
  // A pressed key's break code follows its make code after the hold time.
  if (const auto code = keyboard.pendingBreaks.TakeDue(retraces)) keyboard.port60 = *code;
  if (host) host->OnRetrace(*this, retraces);
  vga::LatchStartAddress(adapter);
}

void Machine::AdvanceToNextRetrace() {
  line = (Frame() + 1) * kLinesPerFrame;
  // A retrace reached a whole frame after it was due means the frame before it stayed on
  // screen twice as long: a missed frame.
  if (Pace() > 1.0 / kRefreshHz) ++lateFrames;
  BeginRetrace();
}

std::uint8_t Machine::ReadStatus() {
  vga::ResetAttrFlipFlop(adapter);
  const std::uint64_t inFrame = line % kLinesPerFrame;
  if (!InRetrace() && inFrame < kLinesPerFrame - 1) {
    // In the display period bit 3 is clear until the frame's last line; the clock moves there
    // and no further, so that what a program writes after seeing the bit clear (a new display
    // start, say) is in place when the next retrace begins.
    line += kLinesPerFrame - 1 - inFrame;
    Pace();
    const std::uint8_t value = statusToggle_ ? 0x01 : 0x00;
    statusToggle_ = !statusToggle_;
    return value;
  }
  // On the frame's last line the next retrace begins. In the retrace bit 3 is set, and the
  // clock moves on to its end: a program waiting for the end gets there, and one that waits
  // only for the start sees each retrace once.
  if (!InRetrace()) AdvanceToNextRetrace();
  line = Frame() * kLinesPerFrame + kRetraceLines;
  Pace();
  return 0x09;
}

void Machine::BufferKey(const KeyStroke& k) {
  if (k.ctrlBreak) {
    // The BIOS break handler stores an empty key; DOS notes the break for the console.
    keyboard.breakFlag = true;
    keyboard.Push(0x0000);
  } else {
    keyboard.Push(static_cast<std::uint16_t>((k.scan << 8) | k.ch));
  }
}

void Machine::KeyDown(std::uint8_t make) {
  make &= 0x7F;
  if (make == 0) return;
  keyboard.port60 = make;
  keyboard.downSince[make] = retraces;
  // Pressed again before an earlier tap's break code came: that break code is stale.
  keyboard.pendingBreaks.Cancel(static_cast<std::uint8_t>(make | 0x80));
}

void Machine::KeyUp(std::uint8_t make) {
  make &= 0x7F;
  if (make == 0) return;
  const auto breakCode = static_cast<std::uint8_t>(make | 0x80);
  const std::uint64_t since = keyboard.downSince[make];
  keyboard.downSince[make] = Keyboard::kNotDown;
  const std::uint64_t due = since + static_cast<std::uint64_t>(keyboard.holdRetraces);
  if (since != Keyboard::kNotDown && due > retraces) {
    keyboard.pendingBreaks.Add(due, breakCode);
  } else {
    keyboard.port60 = breakCode;
  }
}

void Machine::PressKey(const KeyStroke& k) {
  keyboard.port60 = k.make;
  BufferKey(k);
  keyboard.pendingBreaks.Add(retraces + static_cast<std::uint64_t>(keyboard.holdRetraces),
                            static_cast<std::uint8_t>(k.make | 0x80));
}

std::uint16_t Machine::BiosReadKey() {
  while (keyboard.Empty()) {
    if (!host || host->OnKeyWait(*this) == KeyWait::Advance) AdvanceToNextRetrace();
  }
  return keyboard.Pop();
}

void Machine::WriteStdout(std::string_view bytes) {
  if (host) host->OnStdout(bytes);
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
  if (portLog) portLog->push_back({port, value});
  vga::PortWrite(adapter, port, value);
}

std::uint8_t Machine::In8(std::uint16_t port) {
  if (port == 0x3DA || port == 0x3BA) return ReadStatus();
  if (port == 0x60) return keyboard.port60;
  return vga::PortRead(adapter, port);
}

RunOutcome RunProgram(Machine& m, Host& host, const Program& program, TimeMode time) {
  // A file-size limit makes a write fail (EFBIG, DOS code 101) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct Current {
    explicit Current(Machine& m) { SetCurrentMachine(&m); }
    ~Current() { SetCurrentMachine(nullptr); }
  } current(m);
  m.host = &host;
  m.timeMode = time;
  m.SetProgramPath(program.path);
  m.retraces = 0;
  m.lateFrames = 0;
  if (time == TimeMode::Realtime) m.StartPacing();
  RunOutcome outcome;
  try {
    program.entry();
  } catch (const ProgramExit& e) {
    outcome.code = e.code;
  }
  // The adapter goes on scanning out after the program: its next retrace takes up the start
  // address the registers hold (after the intro's closing mode set that is 0, not the last
  // glide position), so the picture left behind is the one the registers describe.
  vga::LatchStartAddress(m.adapter);
  outcome.stats = {m.retraces, m.lateFrames};
  return outcome;
}

}  // namespace platform
