/*
 * Reports the build's version number as the string that the VGA_VERSION macro holds.
 */
#include "platform/frontends/version.h"

namespace platform {

const char* VersionNumber() { return VGA_VERSION; }

}  // namespace platform
