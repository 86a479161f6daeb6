// The appform executable: the program on the machine that the front-end provides.
#include "appform/main.h"
#include "platform/frontends/launch.h"

int main(int argc, char** argv) { return platform::LaunchProgram(argc, argv, "appform", AppformMain); }
