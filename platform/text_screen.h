// The text screen as the BIOS and the console lay it out: 80 columns by 25 rows of two-byte
// cells (character, attribute), 160 bytes a row, at B800 (B000 in monochrome mode 7).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextRowBytes = kTextColumns * 2;
inline constexpr int kTextScreenBytes = kTextRowBytes * kTextRows;
inline constexpr std::uint32_t kColourTextBase = 0xB8000;
inline constexpr std::uint32_t kMonoTextBase = 0xB0000;

}  // namespace platform
