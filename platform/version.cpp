/*
 * Builds the text a program prints for --version: its own name, the project's version string, then
 * the two licence lines.
 */
#include "platform/version.h"

namespace platform {

std::string_view ProjectVersion() { return VGA_PROJECT_VERSION; }

std::string VersionText(std::string_view program) {
  return std::string(program) + " (appform) " + std::string(ProjectVersion()) +
         "\n"
         "License GPL-2.0-or-later: the GNU General Public License, version 2 or later.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace platform
