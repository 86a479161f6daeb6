// libFuzzer entry point for the key-script parser: any bytes must parse without a fault and
// keep the properties in keyscript_check.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "keyscript_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = keyscript_check::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "key script property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
