// The title menu: which keys move the highlight, wrap-around, and what is drawn.
#include <gtest/gtest.h>

#include "appform/main.h"
#include "platform/api.h"
#include "platform/frontends/keys.h"
#include "platform/frontends/headless/keyscript.h"
#include "platform/console.h"
#include "support/machine_fixture.h"

namespace {

// choice is the item number that MenuChoice is expected to hold, counting from 1. The item is
// drawn on row 10 + choice.
struct MenuCase {
  const char* name;
  const char* keys;
  int choice;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class Menu : public testing_support::MachineTest, public ::testing::WithParamInterface<MenuCase> {
 protected:
  // Unlike the editor test's helper, this ignores parse errors. A bad script would queue fewer
  // keys, and the host.keys check would not catch it.
  void Type(const char* script) {
    for (const auto& k : platform::ParseKeyScript(script).keys) host.keys.push_back(k.key);
  }
};

TEST_P(Menu, Choice) {
  ConsoleInit();
  Type(GetParam().keys);
  RunMenu();
  EXPECT_EQ(MenuChoice, GetParam().choice);
  EXPECT_TRUE(host.keys.empty());
  // After Enter the chosen item is drawn in dark grey again.
  const int item = GetParam().choice;
  // Fifteen cells from column 62 hold the item's text. Column 77, just past it, must stay blank.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(CharAt(62 + i, 10 + item), MenuItems[item].At(i));
    EXPECT_EQ(AttrAt(62 + i, 10 + item), 0x08);
  }
  EXPECT_EQ(CharAt(77, 10 + item), ' ');
}

// There are three items: Up from item 1 wraps to 3, and three Downs come back to 1. Only capital P
// and H move the highlight. In "OtherKeysChangeNothing", lowercase h and p, Esc and the other keys
// are passed over, and the single Down leaves choice 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Menu,
    ::testing::Values(MenuCase{"EnterAtOnce", "<Enter>", 1}, MenuCase{"Down", "<Down><Enter>", 2},
                      MenuCase{"UpWrapsToLast", "<Up><Enter>", 3}, MenuCase{"DownWrapsToFirst", "<Down><Down><Down><Enter>", 1},
                      MenuCase{"CapitalPMovesDown", "P<Enter>", 2}, MenuCase{"CapitalHMovesUp", "H<Enter>", 3},
                      MenuCase{"OtherKeysChangeNothing", "hp<Esc><Tab><Left><Right><F1>aZ <Down><Enter>", 2},
                      MenuCase{"CtrlMIsEnter", "<Down><C-m>", 2}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

using MenuStart = testing_support::MachineTest;

TEST_F(MenuStart, HighlightsFirstItemBeforeTheFirstKey) {
  ConsoleInit();
  // At the first key wait, before any key is taken, this records the attribute of item 1 at column
  // 62, row 11. row11 is only a once-flag, so later waits don't overwrite it.
  struct PeekHost : testing_support::ScriptedHost {
    std::string row11;
    std::uint8_t attr = 0;
    platform::KeyWait OnKeyWait(platform::Machine& m) override {
      if (row11.empty()) {
        attr = platform::ScreenCell(m, 62, 11).attr;
        row11 = "seen";
      }
      return ScriptedHost::OnKeyWait(m);
    }
  } peek;
  peek.keys.push_back(*platform::KeyForName("Enter"));
  machine.host = &peek;
  RunMenu();
  EXPECT_EQ(peek.attr, 0x0F);
}

}  // namespace
