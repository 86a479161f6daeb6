// Properties every key script must keep, whatever its bytes; shared by the libFuzzer target
// and the seeded random test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontends/headless/keyscript.h"
#include "platform/frontends/keys.h"

namespace keyscript_check {

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF); empty when `s` is
// not well formed.
inline std::optional<std::vector<char32_t>> DecodeStrict(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t c, min;
    if (b0 < 0x80) {
      extra = 0, c = b0, min = 0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
      return std::nullopt;
    }
    if (s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

inline bool SameKey(const platform::KeyStroke& a, const platform::KeyStroke& b) {
  return a.ch == b.ch && a.scan == b.scan && a.make == b.make && a.ctrlBreak == b.ctrlBreak;
}

// The key a script character types: KeyForChar's, except that a character beyond ASCII whose
// code page 437 byte is a control code (a picture such as the note for 13) types nothing.
inline std::optional<platform::KeyStroke> ScriptKeyForChar(char32_t c) {
  const auto k = platform::KeyForChar(c);
  if (k && c >= 0x80 && k->ch >= 1 && k->ch < 0x20) return std::nullopt;
  return k;
}

// The script parsed in pieces whose lengths come from `seed` (1 to 8 bytes, or all at once for
// seed 0), as a pipe delivers it.
inline platform::ParsedScript ParseInPieces(std::string_view text, std::uint32_t seed) {
  platform::ParsedScript out;
  platform::KeyScriptParser parser;
  std::size_t fed = 0;
  for (platform::ScriptKey key;;) {
    switch (parser.Next(key)) {
      case platform::KeyScriptParser::Result::Key: out.keys.push_back(key); continue;
      case platform::KeyScriptParser::Result::Fault: out.error = parser.Fault(); return out;
      case platform::KeyScriptParser::Result::End: return out;
      case platform::KeyScriptParser::Result::NeedMore: break;
    }
    if (fed == text.size()) {
      parser.EndInput();
      continue;
    }
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = seed == 0 ? text.size() : 1 + (seed >> 16) % 8;
    const std::size_t take = std::min(n, text.size() - fed);
    parser.Feed(text.substr(fed, take));
    fed += take;
  }
}

// Parses `text` and returns the first property it breaks, or an empty string.
inline std::string Check(std::string_view text) {
  const platform::ParsedScript p = platform::ParseKeyScript(text);

  if (!p.error.empty()) {
    if (p.error.find_first_of("\r\n") != std::string::npos) return "the error is not one line: " + p.error;
    if (!DecodeStrict(p.error)) return "the error is not UTF-8: " + p.error;
    // It names the byte where the fault is, within the script (last in the line: script text
    // quoted before it may hold the same words).
    const auto at = p.error.rfind(" at byte ");
    const auto end = at == std::string::npos ? at : p.error.find_first_not_of("0123456789", at + 9);
    const auto digits = at == std::string::npos ? 0 : std::min(end, p.error.size()) - (at + 9);
    if (at == std::string::npos || digits == 0 || digits > 19) return "the error names no byte: " + p.error;
    if (std::stoull(p.error.substr(at + 9, digits)) > text.size()) return "the error names a byte past the end: " + p.error;
  } else {
    for (const auto& k : p.keys) {
      if (k.holdRetraces < 0 || k.holdRetraces > 1000000) return "hold out of range";
    }
  }
  // Every key takes at least one byte of the script.
  if (p.keys.size() > text.size()) return "more keys than bytes";
  // Text that is not UTF-8 is never a valid script.
  if (p.error.empty() && !DecodeStrict(text)) return "text that is not UTF-8 accepted";
  // <at N> only later and later, never beyond the latest retrace.
  std::optional<std::uint64_t> lastAt;
  for (const auto& k : p.keys) {
    if (!k.atRetrace) continue;
    if (*k.atRetrace > platform::kLatestRetrace) return "an <at N> beyond the latest retrace";
    if (lastAt && *k.atRetrace <= *lastAt) return "an <at N> not later than the one before";
    lastAt = k.atRetrace;
  }
  // However the bytes arrive, the same keys and the same fault.
  for (const std::uint32_t seed : {1u, 77u}) {
    const platform::ParsedScript pieces = ParseInPieces(text, seed);
    if (pieces.error != p.error) return "in pieces, another fault: " + pieces.error;
    if (pieces.keys.size() != p.keys.size()) return "in pieces, another number of keys";
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
      const auto& a = p.keys[i];
      const auto& b = pieces.keys[i];
      if (!SameKey(a.key, b.key) || a.atRetrace != b.atRetrace || a.holdRetraces != b.holdRetraces ||
          a.written != b.written) {
        return "in pieces, key " + std::to_string(i) + " differs";
      }
    }
  }
  // Without the markup, keys keep the default timing.
  const bool anyAt = text.find("<at ") != std::string_view::npos;
  const bool anyHold = text.find("<hold ") != std::string_view::npos;
  for (const auto& k : p.keys) {
    if (!anyAt && k.atRetrace) return "a key has a retrace but the script has no <at N>";
    if (!anyHold && k.holdRetraces != 4) return "a key has a hold but the script has no <hold N>";
  }

  // Plain well-formed text: one key per character other than line breaks, each the one
  // KeyForChar gives; the script is invalid exactly when some character has no key.
  if (text.find('<') == std::string_view::npos) {
    if (const auto chars = DecodeStrict(text)) {
      std::vector<platform::KeyStroke> expected;
      bool typable = true;
      for (const char32_t c : *chars) {
        if (c == '\n' || c == '\r') continue;
        const auto k = ScriptKeyForChar(c);
        if (!k) {
          typable = false;
          break;
        }
        expected.push_back(*k);
      }
      if (typable != p.error.empty()) return typable ? "plain text refused: " + p.error : "untypable text accepted";
      if (typable) {
        if (p.keys.size() != expected.size()) return "plain text: wrong number of keys";
        for (std::size_t i = 0; i < expected.size(); ++i) {
          if (!SameKey(p.keys[i].key, expected[i])) return "plain text: key " + std::to_string(i) + " differs";
        }
      }
    }
  }
  return {};
}

}  // namespace keyscript_check
