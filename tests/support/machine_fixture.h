// A freshly powered-on machine in text mode 3, made current for the platform calls, for tests
// that call modules and platform services directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"

namespace testing_support {

// A host that types queued keys when the program waits, records standard output and counts
// bells; with no keys left it lets the clock run (tests that need a key must queue one).
class ScriptedHost : public platform::Host {
 public:
  std::deque<platform::KeyStroke> keys;
  std::string stdoutText;
  int bells = 0;
  platform::KeyWait OnKeyWait(platform::Machine& m) override;
  void OnStdout(std::string_view bytes) override { stdoutText.append(bytes); }
  void OnBell() override { ++bells; }
};

class MachineTest : public ::testing::Test {
 protected:
  MachineTest();
  ~MachineTest() override;

  platform::Machine machine;
  ScriptedHost host;

  // Runs `body` as a program on the machine and returns its exit code, or -1 when it returns.
  template <typename F>
  int RunAsProgram(F body) {
    try {
      body();
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // Writes attribute controller register `index` the way a program does: a status read resets
  // the flip-flop, then the index (palette address source kept on) and the value go to 0x3C0.
  void WriteAttributeRegister(std::uint8_t index, std::uint8_t value);

  // Cell (col, row), 1-based, straight from text memory planes.
  std::uint8_t CharAt(int col, int row) const;
  std::uint8_t AttrAt(int col, int row) const;
  std::string RowText(int row) const;
};

}  // namespace testing_support
