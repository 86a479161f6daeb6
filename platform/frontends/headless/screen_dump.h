// The text screen as files: its 4000 bytes of cells, or 25 lines of UTF-8 with code page 437
// shown as Unicode.
#pragma once

#include <string>

namespace platform {

class Machine;

std::string TextScreenBytes(const Machine& m);  // 4000 bytes: character, attribute, ...
std::string TextScreenUtf8(const Machine& m);   // 25 lines of 80 characters, each ending in \n
// Puts 4000 bytes of cells into text memory.
void LoadTextScreen(Machine& m, const std::string& cells);

}  // namespace platform
