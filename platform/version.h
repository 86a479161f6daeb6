// What --version prints, for every program of the project.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The project's version, as CMake's project() gives it ("0.1.0").
std::string_view ProjectVersion();

// The text of `program --version`: "PROGRAM (appform) VERSION" and the licence, each line
// ending in a new line.
std::string VersionText(std::string_view program);

}  // namespace platform
