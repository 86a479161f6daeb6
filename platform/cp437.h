// Code page 437 as Unicode: how the screen's bytes and typed file names are shown on a
// modern host.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The character that byte `b` shows on the screen (0x00 as a blank, 0x01-0x1F and 0x7F as
// their ROM pictures).
char32_t Cp437ToUnicode(std::uint8_t b);
// The byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
