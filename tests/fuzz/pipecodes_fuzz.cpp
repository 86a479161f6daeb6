// libFuzzer entry point for the pipe-code writer: any text, start cursor and colour keep the
// properties in pipecodes_check.h.
#include <cstdio>
#include <cstdlib>

#include "pipecodes_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = pipecodes_check::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "pipe codes: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
