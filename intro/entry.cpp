// The intro executable: the program on the machine that the front-end provides.
#include "intro/main.h"
#include "platform/frontends/launch.h"

namespace {
constexpr platform::LaunchInfo kIntro{
    "intro", IntroMain,
    "The graphics intro: a window glides over a 640x400 picture between palette fades (17 s).",
    "Keys:\n"
    "  Escape  ends it at once, with a remark left on the text screen\n"
    "It writes no files.\n"};
}  // namespace

int main(int argc, char** argv) { return platform::LaunchProgram(argc, argv, kIntro); }
