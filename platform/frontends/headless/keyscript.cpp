#include "platform/frontends/headless/keyscript.h"

#include <charconv>
#include <cstdio>

#include "platform/frontends/keys.h"

namespace platform {

namespace {

// Decodes one UTF-8 character at `i` and moves past it; a malformed sequence gives U+FFFD and
// moves on by one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const int extra = (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Script text quoted in a fault, kept on one line: control bytes are shown as \xNN.
std::string Quoted(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace

ParsedScript ParseKeyScript(std::string_view text) {
  ParsedScript out;
  std::optional<std::uint64_t> at;
  int hold = 4;
  auto add = [&](const KeyStroke& k) {
    out.keys.push_back({k, at, hold});
    at.reset();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) {
        out.error = "unterminated key name at byte " + std::to_string(i) + ": '" +
                    Quoted(text.substr(i, 16)) + "'";
        return out;
      }
      const std::string_view name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      std::uint64_t n = 0;
      if (name.rfind("at ", 0) == 0 && ParseNumber(name.substr(3), n)) {
        at = n;
      } else if (name.rfind("hold ", 0) == 0 && ParseNumber(name.substr(5), n) && n <= 1000000) {
        hold = static_cast<int>(n);
      } else if (name == "lt") {
        add(*KeyForChar('<'));
      } else if (const auto key = KeyForName(name)) {
        add(*key);
      } else {
        out.error = "unknown key name '<" + Quoted(name) + ">'";
        return out;
      }
      continue;
    }
    const char32_t c = NextCodePoint(text, i);
    if (c == '\n' || c == '\r') continue;
    const auto key = KeyForChar(c);
    if (!key) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      out.error = std::string("no key types the character ") + code;
      return out;
    }
    add(*key);
  }
  if (at) out.error = "<at " + std::to_string(*at) + "> is not followed by a key";
  return out;
}

}  // namespace platform
