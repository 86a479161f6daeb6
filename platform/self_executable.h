// The file of the program that is running, as the host names it.
#pragma once

#include <string>

namespace platform {

// The path of the running executable (Linux: the target of /proc/self/exe); empty when the
// host does not say.
std::string SelfExecutablePath();

}  // namespace platform
