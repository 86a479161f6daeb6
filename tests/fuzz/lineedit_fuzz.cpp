// libFuzzer entry point: the line editor under arbitrary key streams.
#include <cstdio>
#include <cstdlib>

#include "lineedit_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = lineedit_check::Check(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "line editor: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
