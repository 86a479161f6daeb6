#include "support/machine_fixture.h"

#include "platform/console.h"

namespace testing_support {

platform::KeyWait ScriptedHost::OnKeyWait(platform::Machine& m) {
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

std::uint8_t MachineTest::CharAt(int col, int row) const { return platform::ScreenCell(machine, col, row).ch; }
std::uint8_t MachineTest::AttrAt(int col, int row) const { return platform::ScreenCell(machine, col, row).attr; }

std::string MachineTest::RowText(int row) const {
  std::string s;
  for (int col = 1; col <= 80; ++col) s += static_cast<char>(CharAt(col, row));
  return s;
}

}  // namespace testing_support
