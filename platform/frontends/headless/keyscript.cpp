#include "platform/frontends/headless/keyscript.h"

#include <charconv>
#include <cstdio>

#include "platform/frontends/keys.h"
#include "platform/utf8.h"

namespace platform {

namespace {

bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value <= max;
}

// Script text quoted in a fault, kept on one line and valid UTF-8: control bytes and bytes
// that are not UTF-8 are shown as \xNN.
std::string Quoted(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const Utf8Char u = DecodeUtf8(s);
    if (u.valid && u.ch >= 0x20 && u.ch != 0x7F) {
      out.append(s.substr(0, u.length));
    } else {
      for (std::size_t k = 0; k < u.length; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[k]));
        out += hex;
      }
    }
    s.remove_prefix(u.length);
  }
  return out;
}

std::string AtByte(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// The key a script names for a control code, empty for those it has no name for (28..31).
std::string KeyNameForControl(std::uint8_t b) {
  switch (b) {
    case 8: return "<Bksp>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 27: return "<Esc>";
    default: break;
  }
  if (b >= 1 && b <= 26) return std::string("<C-") + static_cast<char>('a' + b - 1) + ">";
  return {};
}

}  // namespace

void KeyScriptParser::Feed(std::string_view bytes) {
  // What was parsed goes, so that the buffer holds only the unfinished end of the script.
  if (pos_ > 0) {
    base_ += pos_;
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  buffer_.append(bytes);
}

KeyScriptParser::Result KeyScriptParser::Fail(std::string message) {
  fault_ = std::move(message);
  return Result::Fault;
}

KeyScriptParser::Result KeyScriptParser::Next(ScriptKey& key) {
  while (fault_.empty()) {
    if (pos_ == buffer_.size()) {
      if (!ended_) return Result::NeedMore;
      if (at_) return Fail("<at " + std::to_string(*at_) + ">" + AtByte(atOffset_) + " is not followed by a key");
      return Result::End;
    }
    if (buffer_[pos_] == '<') {
      const std::string_view rest = std::string_view(buffer_).substr(pos_ + 1);
      const std::size_t close = rest.substr(0, kLongestKeyName + 1).find('>');
      if (close == std::string_view::npos) {
        if (!ended_ && rest.size() <= kLongestKeyName) return Result::NeedMore;
        return Fail("unterminated key name '<" + Quoted(rest.substr(0, 16)) + "'" + AtByte(Offset()));
      }
      const Result r = NameOrMarkup(rest.substr(0, close), key);
      if (r == Result::Fault) return r;
      pos_ += close + 2;
      if (r == Result::Key) return r;
      continue;
    }
    const Result r = Character(key);
    if (r != Result::End) return r;  // End here: a line break, passed over
  }
  return Result::Fault;
}

// A name between '<' and '>': a key (Key), or markup that changes the keys after it (End,
// meaning "nothing to give yet"). Does not move past it.
KeyScriptParser::Result KeyScriptParser::NameOrMarkup(std::string_view name, ScriptKey& key) {
  const std::string written = "<" + Quoted(name) + ">";
  std::uint64_t n = 0;
  if (name.substr(0, 3) == "at ") {
    if (!ParseNumber(name.substr(3), kLatestRetrace, n)) {
      return Fail(written + AtByte(Offset()) + ": the retrace must be a number from 0 to " +
                  std::to_string(kLatestRetrace) + " (about 165 days)");
    }
    if (at_) {
      return Fail(written + AtByte(Offset()) + " follows <at " + std::to_string(*at_) + "> with no key between");
    }
    if (lastAt_ && n <= *lastAt_) {
      return Fail(written + AtByte(Offset()) + " is not later than the <at " + std::to_string(*lastAt_) +
                  "> before it");
    }
    at_ = n;
    atOffset_ = Offset();
    return Result::End;
  }
  if (name.substr(0, 5) == "hold ") {
    if (!ParseNumber(name.substr(5), kLongestHold, n)) {
      return Fail(written + AtByte(Offset()) + ": the hold must be a number of retraces from 0 to " +
                  std::to_string(kLongestHold));
    }
    hold_ = static_cast<int>(n);
    return Result::End;
  }
  const std::optional<KeyStroke> k = name == "lt" ? KeyForChar('<') : KeyForName(name);
  if (!k) return Fail("unknown key name '" + written + "'" + AtByte(Offset()));
  key = {*k, at_, hold_, written};
  if (at_) lastAt_ = at_;
  at_.reset();
  return Result::Key;
}

// The character at pos_: a key (Key, moved past), a line break (End, moved past), NeedMore or
// Fault.
KeyScriptParser::Result KeyScriptParser::Character(ScriptKey& key) {
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  const Utf8Char u = DecodeUtf8(rest);
  if (u.cut && !ended_) return Result::NeedMore;
  if (!u.valid) {
    return Fail("not UTF-8" + AtByte(Offset()) + ": the bytes " + Quoted(rest.substr(0, u.length)) +
                (u.cut ? " end the script in the middle of a character" : " are no character"));
  }
  if (u.ch == '\n' || u.ch == '\r') {
    pos_ += u.length;
    return Result::End;
  }
  const std::string_view bytes = rest.substr(0, u.length);
  auto character = [&] {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u.ch));
    return "the character " + std::string(code) +
           (u.ch >= 0x20 && u.ch != 0x7F ? " '" + std::string(bytes) + "'" : std::string()) + AtByte(Offset());
  };
  const std::optional<KeyStroke> k = KeyForChar(u.ch);
  if (!k) return Fail("no key types " + character());
  if (u.ch >= 0x80 && k->ch >= 1 && k->ch < 0x20) {
    // A picture of code page 437's control range: typed, it would be that control code.
    const std::string name = KeyNameForControl(k->ch);
    return Fail(character() + " is code page 437 byte " + std::to_string(k->ch) +
                ", a control code the program takes as a key, not as the picture: " +
                (name.empty() ? "no key of a key script types it" : "write " + name + " for that key"));
  }
  key = {*k, at_, hold_, Quoted(bytes)};
  if (at_) lastAt_ = at_;
  at_.reset();
  pos_ += u.length;
  return Result::Key;
}

ParsedScript ParseKeyScript(std::string_view text) {
  ParsedScript out;
  KeyScriptParser parser;
  parser.Feed(text);
  parser.EndInput();
  for (ScriptKey key;;) {
    switch (parser.Next(key)) {
      case KeyScriptParser::Result::Key: out.keys.push_back(key); continue;
      case KeyScriptParser::Result::Fault: out.error = parser.Fault(); return out;
      default: return out;
    }
  }
}

}  // namespace platform
