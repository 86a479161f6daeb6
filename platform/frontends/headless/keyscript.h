// Key scripts for the headless runner. UTF-8 text: a character types itself (newlines are
// ignored); <Name> names a key (see KeyForName), <lt> types '<'; <at N> makes the next key
// press when retrace N begins; <hold N> sets for the keys after it how many retraces a make
// code stays on port 0x60 before its break code follows (default 4).
//
// What a script may not hold, each a fault naming the byte where it is found:
// - bytes that are not UTF-8 (see utf8.h);
// - a character no key types, and a character beyond ASCII whose code page 437 byte is a
//   control code (1..31: the pictures ♪ ◘ ○ ← are bytes 13, 8, 9, 27): the program would take
//   it as that key (Enter, Backspace, ...), not as the picture, so the key must be named;
// - an unknown or unterminated key name (more than kLongestKeyName bytes without '>');
// - <at N> beyond kLatestRetrace, not later than the <at> before it, or not followed by a key;
// - <hold N> beyond kLongestHold.
//
// The parser takes the script a piece at a time and gives its keys one by one, so a script
// read from a pipe is used as it arrives and a long one is never held whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// The latest retrace an <at N> may name: 10^9 retraces are about 165 days at 70.086 Hz, beyond
// any run; a larger number is a mistake, and waiting for it would never end.
inline constexpr std::uint64_t kLatestRetrace = 1'000'000'000;
inline constexpr int kLongestHold = 1'000'000;
// The longest name between '<' and '>' ("hold 1000000" and "at 1000000000" fit with room).
inline constexpr std::size_t kLongestKeyName = 32;

struct ScriptKey {
  KeyStroke key;
  std::optional<std::uint64_t> atRetrace;
  int holdRetraces = 4;
  std::string written;  // the key as the script wrote it ("<Enter>", "é"), for messages
};

class KeyScriptParser {
 public:
  enum class Result {
    Key,       // the next key is in `key`
    NeedMore,  // the bytes fed so far end before the next key is complete
    End,       // the script ended (after EndInput)
    Fault,     // the script is broken here: see Fault()
  };

  // The next bytes of the script.
  void Feed(std::string_view bytes);
  // No bytes follow those fed.
  void EndInput() { ended_ = true; }
  // Parses on to the next key. After a fault every call returns Fault.
  Result Next(ScriptKey& key);

  // One line naming the fault and the byte offset where it is.
  const std::string& Fault() const { return fault_; }
  // Bytes of the script fed and not yet parsed.
  std::size_t Buffered() const { return buffer_.size() - pos_; }

 private:
  Result Fail(std::string message);
  Result NameOrMarkup(std::string_view name, ScriptKey& key);
  Result Character(ScriptKey& key);
  std::uint64_t Offset() const { return base_ + pos_; }

  std::string buffer_;
  std::size_t pos_ = 0;     // next byte to parse in buffer_
  std::uint64_t base_ = 0;  // script offset of buffer_[0]
  bool ended_ = false;
  std::string fault_;
  std::optional<std::uint64_t> at_;      // an <at N> waiting for its key
  std::uint64_t atOffset_ = 0;           // where it was written
  std::optional<std::uint64_t> lastAt_;  // the last <at N> given to a key
  int hold_ = 4;
};

struct ParsedScript {
  std::vector<ScriptKey> keys;
  std::string error;  // empty when the script is valid; otherwise one line naming the fault
};

// A whole script at once: its keys, or the first fault (with the keys before it).
ParsedScript ParseKeyScript(std::string_view text);

}  // namespace platform
