// The version of this build, as the programs and vgarun report it with --version.
#pragma once

namespace platform {

// The version number of the project, for example "0.1.0".
const char* VersionNumber();

}  // namespace platform
