// UTF-8 as every part of this system reads it (key scripts, terminal input, the page's keys).
//
// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
//
// The rule for bad bytes: each bad sequence reads as one U+FFFD. A bad sequence is the longest
// start of a character that the bytes give before they go wrong (a lead byte and the
// continuation bytes that may follow it), or else a single byte that can start no character
// (a stray continuation byte, 0xC0, 0xC1, 0xF5..0xFF). So "\xE2\x82A" is U+FFFD then 'A', and
// "\xF0\x80" is two U+FFFD (0xF0 cannot be followed by 0x80). This is the replacement Unicode
// recommends, and the one browsers use. Readers that refuse bad text (key scripts) look at
// `valid` and report the byte offset; readers that take what they can (terminal input) drop or
// replace the sequence and go on after it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t ch = 0;          // the character; U+FFFD for a bad sequence
  std::size_t length = 0;   // the bytes it takes (1 to 4); 0 only for empty input
  bool valid = false;       // false for a bad sequence or a cut one
  // The bytes end inside a character that more bytes could still complete (`length` is all of
  // them). A reader of a stream waits for more; at the end of its input it is a bad sequence.
  bool cut = false;
};

// Decodes the character at the start of `bytes`.
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace platform
