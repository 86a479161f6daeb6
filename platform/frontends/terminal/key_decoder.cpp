#include "platform/frontends/terminal/key_decoder.h"

#include <optional>

#include "platform/frontends/keys.h"
#include "platform/utf8.h"

namespace platform {

namespace {

std::optional<KeyStroke> Named(std::string_view name) { return KeyForName(name); }

// CSI sequence ESC [ params final; an SS3 sequence ESC O final reads as one without params.
std::optional<KeyStroke> FromCsi(std::string_view params, char final) {
  const bool ctrl = params.find(";5") != std::string_view::npos;
  switch (final) {
    case 'A': return Named("Up");
    case 'B': return Named("Down");
    case 'C': return Named(ctrl ? "C-Right" : "Right");
    case 'D': return Named(ctrl ? "C-Left" : "Left");
    case 'H': return Named("Home");
    case 'F': return Named("End");
    case 'P': return Named("F1");
    case 'Q': return Named("F2");
    case 'R': return Named("F3");
    case 'S': return Named("F4");
    case '~': break;
    default: return std::nullopt;
  }
  int n = 0;
  for (char c : params) {
    if (c == ';') break;
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > 99) return std::nullopt;
  }
  switch (n) {
    case 1: case 7: return Named("Home");
    case 4: case 8: return Named("End");
    case 2: return Named("Ins");
    case 3: return Named("Del");
    case 5: return Named("PgUp");
    case 6: return Named("PgDn");
    case 11: return Named("F1");
    case 12: return Named("F2");
    case 13: return Named("F3");
    case 14: return Named("F4");
    case 15: return Named("F5");
    case 17: return Named("F6");
    case 18: return Named("F7");
    case 19: return Named("F8");
    case 20: return Named("F9");
    case 21: return Named("F10");
    case 23: return Named("F11");
    case 24: return Named("F12");
    default: return std::nullopt;
  }
}

// A byte or character that is not part of an escape sequence.
std::optional<KeyStroke> FromPlain(char32_t c) {
  switch (c) {
    case 0x03: return Named("C-Break");  // Ctrl+C acts as Ctrl-Break
    case 0x0D: return Named("Enter");
    case 0x7F:
    case 0x08: return Named("Bksp");
    case 0x09: return Named("Tab");
    default: return KeyForChar(c);
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  Decode(false);
}

void KeyDecoder::Flush() { Decode(true); }

std::vector<KeyStroke> KeyDecoder::Take() {
  std::vector<KeyStroke> out;
  out.swap(keys_);
  return out;
}

void KeyDecoder::Decode(bool flushing) {
  std::size_t i = 0;
  auto emit = [this](std::optional<KeyStroke> k) {
    if (k) keys_.push_back(*k);
  };
  while (i < buffer_.size()) {
    const auto b = static_cast<unsigned char>(buffer_[i]);
    if (b == 0x1B) {
      const std::size_t rest = buffer_.size() - i;
      if (rest == 1) {
        if (!flushing) break;
        emit(Named("Esc"));
        i += 1;
        continue;
      }
      const char kind = buffer_[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < buffer_.size() && (static_cast<unsigned char>(buffer_[j]) < 0x40 || static_cast<unsigned char>(buffer_[j]) > 0x7E) &&
               j - i < 16) {
          ++j;
        }
        if (j < buffer_.size() && j - i < 16) {
          emit(FromCsi(std::string_view(buffer_).substr(i + 2, j - i - 2), buffer_[j]));
          i = j + 1;
          continue;
        }
        if (j - i < 16 && !flushing) break;  // unfinished: wait for the rest
      } else if (kind == 'O') {
        if (rest >= 3) {
          emit(FromCsi({}, buffer_[i + 2]));
          i += 3;
          continue;
        }
        if (!flushing) break;
      }
      // Escape followed by something that starts no sequence: the Escape key, then the rest.
      emit(Named("Esc"));
      i += 1;
      continue;
    }
    // UTF-8 by the one rule of utf8.h: a bad sequence is dropped (it types nothing) and what
    // follows it is decoded at once; a character whose bytes have not all come waits for them,
    // and one cut short at a flush is dropped.
    const Utf8Char u = DecodeUtf8(std::string_view(buffer_).substr(i));
    if (u.cut && !flushing) break;
    if (u.valid) emit(FromPlain(u.ch));
    i += u.length;
  }
  buffer_.erase(0, i);
}

}  // namespace platform
