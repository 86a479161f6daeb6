// The intro executable: the program on the machine that the front-end provides.
#include "intro/main.h"
#include "platform/frontends/launch.h"

int main(int argc, char** argv) { return platform::LaunchProgram(argc, argv, "intro", IntroMain); }
