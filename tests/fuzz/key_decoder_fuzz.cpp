// libFuzzer entry point for the terminal key decoder: arbitrary bytes and streams of known keys
// keep the properties in key_decoder_check.h.
#include <cstdio>
#include <cstdlib>

#include "key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = key_decoder_check::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "key decoder: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
