// The appform executable: the program on the machine that the front-end provides.
#include "appform/main.h"
#include "platform/frontends/launch.h"

namespace {
// Name, entry function, one-line description and key help handed to the launcher; the help's note
// that an empty alias writes no file matches AppformMain, which exits before WriteApplication when
// the alias is empty.
constexpr platform::LaunchInfo kAppform{
    "appform", AppformMain,
    "The application generator: apply to join the group as an artist or a coder.",
    "Keys:\n"
    "  menu          Up, Down to choose; Enter to take the choice\n"
    "  form          type the answer; Home, End, Left, Right, Ctrl+Left, Ctrl+Right move;\n"
    "                Ins toggles insert and overwrite; Del, Backspace delete;\n"
    "                Escape empties the field; Enter moves on to the next field\n"
    "  final screen  Enter\n"
    "The answers go to ALIAS.APP in the current folder, named after the alias typed in the\n"
    "form (an empty alias writes no file); an application of the same alias is replaced.\n"};
}  // namespace

// The launcher's return value becomes the process exit status.
int main(int argc, char** argv) { return platform::LaunchProgram(argc, argv, kAppform); }
