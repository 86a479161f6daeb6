// Video memory filled with a pattern before a fuzz check runs, so that any byte the code under
// test writes where it should not shows as a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vga/adapter.h"

namespace fuzz_support {

// All four planes, byte i of the whole memory being pattern(i).
inline std::vector<std::uint8_t> PatternedPlanes(std::uint8_t (*pattern)(std::size_t)) {
  std::vector<std::uint8_t> v(4 * vga::kPlaneSize);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = pattern(i);
  return v;
}

}  // namespace fuzz_support
