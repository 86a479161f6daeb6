/*
 * Sets up the fixture's machine: the constructor points it at the scripted host and makes it
 * current for platform calls, the destructor clears that again, and the screen helpers read cells
 * through ScreenCell.
 */
#include "support/machine_fixture.h"

#include "platform/api.h"
#include "platform/console.h"

namespace testing_support {

platform::KeyWait ScriptedHost::OnKeyWait(platform::Machine& m) {
  // An empty queue throws, so a test that forgot to queue a key fails with this message instead of
  // getting a keystroke.
  if (keys.empty()) throw std::runtime_error("the code under test waits for a key that the test did not queue");
  m.PressKey(keys.front());
  keys.pop_front();
  return platform::KeyWait::Pressed;
}

MachineTest::MachineTest() {
  machine.host = &host;
  platform::SetCurrentMachine(&machine);
}

MachineTest::~MachineTest() { platform::SetCurrentMachine(nullptr); }

void MachineTest::WriteAttributeRegister(std::uint8_t index, std::uint8_t value) {
  PortIn8(0x3DA);
  PortOut8(0x3C0, static_cast<std::uint8_t>(0x20 | index));
  PortOut8(0x3C0, value);
}

std::uint8_t MachineTest::CharAt(int col, int row) const { return platform::ScreenCell(machine, col, row).ch; }
std::uint8_t MachineTest::AttrAt(int col, int row) const { return platform::ScreenCell(machine, col, row).attr; }

std::string MachineTest::RowText(int row) const {
  std::string s;
  // Always 80 characters, with trailing spaces kept.
  for (int col = 1; col <= 80; ++col) s += static_cast<char>(CharAt(col, row));
  return s;
}

}  // namespace testing_support
