// Key scripts for the headless runner. UTF-8 text: a character types itself (newlines are
// ignored); <Name> names a key (see KeyForName), <lt> types '<'; <at N> makes the next key
// press when retrace N begins; <hold N> sets for the keys after it how many retraces a make
// code stays on port 0x60 before its break code follows (default 4).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

struct ScriptKey {
  KeyStroke key;
  std::optional<std::uint64_t> atRetrace;
  int holdRetraces = 4;
};

struct ParsedScript {
  std::vector<ScriptKey> keys;
  std::string error;  // empty when the script is valid; otherwise one line naming the fault
};

ParsedScript ParseKeyScript(std::string_view text);

}  // namespace platform
