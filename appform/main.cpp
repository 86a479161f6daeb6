/*
 * Runs the application generator from start to exit: start-up, saving the user's screen, cursor
 * row and font, installing the program's font, the menu, then the artist or coder form and the
 * application file. Each screen change sits between a FadeOut and a FadeIn, so it happens while
 * the palette is black. RestoreAndExit puts the saved state back and halts; quit, an empty alias
 * and the final Enter all reach it.
 */
#include "appform/main.h"

#include "appform/font.h"
#include "appform/form.h"
#include "appform/lineedit.h"
#include "appform/palette.h"
#include "appform/pipecodes.h"
#include "platform/api.h"

// Entry 0 is empty so that MenuChoice 1..3 indexes its item directly.
const std::array<ShortStr<20>, 4> MenuItems = {
    ShortStr<20>(), ShortStr<20>("apply as artist"), ShortStr<20>("apply as codah!"),
    ShortStr<20>("quit applic gen")};
std::int16_t MenuChoice = 1;
std::uint8_t MenuKey = 0;
ScreenRegion SavedScreen;
std::int16_t SavedRow = 1;

const ShortStr<255> EnterPrompt("|08- e|03n|0Bt|03e|08r -");
const ShortStr<255> CreditsLine(
    "|07Coding by |0Fmarl|07, helloze to |0Ftod|07, |0Fwrenfield|07 and |0Fcorvane|07..");

namespace {

const ShortStr<255> kHighlight("|0F");
const ShortStr<255> kNormal("|08");

void DrawMenuItem(const ShortStr<255>& colour) {
  // Item n sits at column 62 on row 10 + n: the artist item on row 11, quit on row 13.
  ConMoveTo(62, 10 + MenuChoice);
  ShortStr<255> text = colour;
  for (std::size_t i = 0; i < MenuItems[MenuChoice].Length(); ++i) text.Append(MenuItems[MenuChoice].At(i));
  WritePiped(text);
}

// Module start-up, in order: console, font (nothing), palette, colour codes (nothing),
// screen (may end the program at once).
void StartModules() {
  ConsoleInit();
  SaveStartupPalette();
  CheckVideoMode();
}

}  // namespace

void RunMenu() {
  MenuChoice = 1;
  for (;;) {
    DrawMenuItem(kHighlight);
    // Raw bytes: an arrow key's 0 is dropped and its scan code acts, so H and P move the
    // highlight like Up and Down.
    do {
      MenuKey = ConReadKey();
    } while (MenuKey != kKeyEnter && MenuKey != kScanUp && MenuKey != kScanDown);
    DrawMenuItem(kNormal);
    if (MenuKey == kScanUp) --MenuChoice;
    if (MenuKey == kScanDown) ++MenuChoice;
    // Up on item 1 gives 0, which becomes 3; Down on item 3 gives 4, which becomes 1.
    if (MenuChoice > 3) MenuChoice = 1;
    if (MenuChoice < 1) MenuChoice = 3;
    if (MenuKey == kKeyEnter) return;
  }
}

void RestoreAndExit() {
  FadeOut();
  RestoreFont();
  UnderlineCursor();
  RestoreRegion(1, 1, SavedScreen);
  ConMoveTo(1, SavedRow);
  FadeIn();
  ConNewLine();
  WritePipedLine(CreditsLine);
  HaltProgram(0);
}

void AppformMain() {
  StartModules();

  // The longest answer allowed for field i, at index i, with index 0 unused: field 1 (alias) 25
  // bytes, field 2 (abbrev) 2.
  static constexpr std::uint8_t kLimits[12] = {0, 25, 2, 15, 25, 2, 25, 25, 2, 2, 25, 25};
  for (int i = 1; i <= 11; ++i) FieldMaxLen[i] = kLimits[i];
  SaveRegion(1, 1, 80, 25, SavedScreen);
  SavedRow = static_cast<std::int16_t>(ConRow());
  FadeOut();
  SaveFont();
  LoadTailFont();
  HideCursor();
  ConClear();
  DrawMenuScreen();
  FadeIn();
  RunMenu();
  FadeOut();
  if (MenuChoice == 3) RestoreAndExit();
  if (MenuChoice == 1) DrawArtistScreen();
  if (MenuChoice == 2) DrawCoderScreen();
  FadeIn();
  InputForm();
  // An empty alias, including one cleared by Escape, leaves without writing a file.
  if (FormValues[1].Empty()) RestoreAndExit();
  FadeOut();
  DrawFinalScreen();
  FadeIn();
  WriteApplication();
  ConMoveTo(62, 21);
  WritePiped(EnterPrompt);
  while (ConReadKey() != kKeyEnter) {
  }
  RestoreAndExit();
}
