#include "intro/main.h"

#include "intro/canvas.h"
#include "intro/fade.h"
#include "intro/path.h"
#include "platform/api.h"

std::int16_t frameCount = 0;
std::uint8_t lastKey = 0;
const ShortStr<61> Remark("Gee.. I'd hate to quit out JUST before ANYTHING has happened!");

// Port 0x60 holds the last scan code the keyboard sent: 1 while Escape is down.
bool EscapeDown() { return PortIn8(0x60) == 1; }

void RunIntro() {
  lastKey = 0;
  frameCount = 0;
  InitCanvas();
  LoadPictures();
  BuildPath();
  InitFades();
  do {
    // Only the Escape poll reads the keyboard, and then exactly one key: the oldest waiting,
    // which need not be the Escape.
    if (EscapeDown()) lastKey = ConReadKey();
    ++frameCount;
    StepPath();
    SetDisplayStart(displayStart);
    FadeTick();
  } while (!(lastKey == kKeyEscape || (introEnding && !fadingOut)));
  SetVideoMode(0x13);
  if (lastKey != 27) return;
  FadeDacToBlack();
  SetVideoMode(3);
  ConClear();
  ConNewLine();
  ConNewLine();
  ConWrite(Remark.View());
  for (int i = 0; i < 13; ++i) ConNewLine();
}

void IntroMain() {
  ConsoleInit();
  FadeDacToBlack();
  SetVideoMode(0x13);
  RunIntro();
  if (lastKey != 27) SetVideoMode(3);
  HaltProgram(0);
}
