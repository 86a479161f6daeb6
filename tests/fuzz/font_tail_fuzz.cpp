// libFuzzer entry point for the font-tail reader: program files of any length and contents
// keep the properties in font_tail_check.h.
#include <cstdio>
#include <cstdlib>

#include "font_tail_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = font_tail_check::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "font tail: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
