// Properties of the terminal key decoder under arbitrary input; shared by the libFuzzer target
// and the seeded random test.
//
// Two kinds of input:
// - Arbitrary bytes, fed whole and fed in pieces: never a fault, never more keys than bytes,
//   nothing pending after a flush, the same keys however the bytes are split as long as no
//   pause falls inside them, and a plain letter always completes whatever was pending.
// - A stream encoded from known keys (terminal sequences, control bytes, UTF-8 characters),
//   sequences cut short, characters cut short and pauses, split at arbitrary points and fed
//   in pieces with a flush at every pause: it decodes to exactly the keys that were encoded.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/shown_bytes.h"
#include "platform/cp437.h"
#include "platform/frontends/keys.h"
#include "platform/frontends/terminal/key_decoder.h"

namespace key_decoder_check {

using platform::KeyStroke;

inline bool SameKey(const KeyStroke& a, const KeyStroke& b) {
  return a.ch == b.ch && a.scan == b.scan && a.make == b.make && a.ctrlBreak == b.ctrlBreak;
}

using testing_support::ShownBytes;
inline std::string Shown(std::string_view bytes) { return ShownBytes(bytes); }

// Piece lengths 1..6 from a small linear congruential generator, so that one seed byte picks
// a whole way of cutting the input.
class Splitter {
 public:
  explicit Splitter(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 16) % 6;
  }

 private:
  std::uint32_t state_;
};

// Feeds `bytes` in pieces, taking the keys after every piece; no flush.
inline std::vector<KeyStroke> FeedInPieces(platform::KeyDecoder& d, std::string_view bytes, Splitter& split) {
  std::vector<KeyStroke> keys;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t len = std::min(split.Next(), bytes.size() - at);
    d.Feed(bytes.substr(at, len));
    at += len;
    for (const auto& k : d.Take()) keys.push_back(k);
  }
  return keys;
}

inline std::string CompareKeys(const std::vector<KeyStroke>& got, const std::vector<KeyStroke>& want) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " keys instead of " + std::to_string(want.size());
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (!SameKey(got[i], want[i])) return "key " + std::to_string(i) + " differs";
  }
  return {};
}

// ---- arbitrary bytes ---------------------------------------------------------------------

// `seed` picks the cutting points.
inline std::string CheckArbitrary(std::string_view bytes, std::uint32_t seed) {
  // Whole, then a pause.
  platform::KeyDecoder whole;
  whole.Feed(bytes);
  std::vector<KeyStroke> wholeKeys = whole.Take();
  whole.Flush();
  for (const auto& k : whole.Take()) wholeKeys.push_back(k);
  if (whole.Pending()) return "bytes pending after a flush";
  if (wholeKeys.size() > bytes.size()) return "more keys than bytes";

  // In pieces without a pause in between: the same keys.
  {
    platform::KeyDecoder d;
    Splitter split(seed);
    std::vector<KeyStroke> keys = FeedInPieces(d, bytes, split);
    d.Flush();
    for (const auto& k : d.Take()) keys.push_back(k);
    if (d.Pending()) return "bytes pending after a flush (fed in pieces)";
    const std::string diff = CompareKeys(keys, wholeKeys);
    if (!diff.empty()) return "fed in pieces: " + diff;
  }

  // In pieces with a pause after some of them: whatever the keys, never more than the bytes,
  // and a flush leaves nothing behind.
  {
    platform::KeyDecoder d;
    Splitter split(seed ^ 0x5A5Au);
    std::size_t keys = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t len = std::min(split.Next(), bytes.size() - at);
      d.Feed(bytes.substr(at, len));
      at += len;
      keys += d.Take().size();
      if (split.Next() <= 2) {
        d.Flush();
        keys += d.Take().size();
        if (d.Pending()) return "bytes pending after a flush (paused at " + std::to_string(at) + ")";
      }
      if (keys > at) return "more keys than bytes after " + std::to_string(at) + " bytes";
    }
  }

  // A letter ends every sequence and is a whole character: after it nothing is left waiting,
  // even without a pause; fed to a decoder with nothing pending it is that one key.
  {
    platform::KeyDecoder d;
    d.Feed(bytes);
    d.Take();
    const bool waiting = d.Pending();
    d.Feed("q");
    const auto keys = d.Take();
    if (d.Pending()) return "bytes still pending after a letter";
    if (!waiting && (keys.size() != 1 || !SameKey(keys[0], *platform::KeyForChar('q')))) return "a letter is not its key";
  }
  return {};
}

// ---- streams of known keys -----------------------------------------------------------------

struct Encoded {
  const char* bytes;
  const char* key;  // name for KeyForName, nullptr: no key (an unknown sequence)
};

// What terminals send for the keys the programs use, by xterm, VT220 and rxvt conventions.
inline constexpr std::array<Encoded, 50> kEncoded = {{
    {"\r", "Enter"},          {"\t", "Tab"},           {"\x7f", "Bksp"},        {"\x08", "Bksp"},
    {"\x03", "C-Break"},      {"\x01", "C-a"},         {"\x11", "C-q"},         {"\x1a", "C-z"},
    {"\x1b", "Esc"},          {"\x1b[A", "Up"},        {"\x1b[B", "Down"},      {"\x1b[C", "Right"},
    {"\x1b[D", "Left"},       {"\x1bOA", "Up"},        {"\x1bOB", "Down"},      {"\x1bOC", "Right"},
    {"\x1bOD", "Left"},       {"\x1b[H", "Home"},      {"\x1b[F", "End"},       {"\x1bOH", "Home"},
    {"\x1bOF", "End"},        {"\x1b[1~", "Home"},     {"\x1b[7~", "Home"},     {"\x1b[4~", "End"},
    {"\x1b[8~", "End"},       {"\x1b[2~", "Ins"},      {"\x1b[3~", "Del"},      {"\x1b[5~", "PgUp"},
    {"\x1b[6~", "PgDn"},      {"\x1b[1;5C", "C-Right"}, {"\x1b[1;5D", "C-Left"}, {"\x1bOP", "F1"},
    {"\x1bOQ", "F2"},         {"\x1bOR", "F3"},        {"\x1bOS", "F4"},        {"\x1b[11~", "F1"},
    {"\x1b[12~", "F2"},       {"\x1b[13~", "F3"},      {"\x1b[14~", "F4"},      {"\x1b[15~", "F5"},
    {"\x1b[17~", "F6"},       {"\x1b[18~", "F7"},      {"\x1b[19~", "F8"},      {"\x1b[20~", "F9"},
    {"\x1b[21~", "F10"},      {"\x1b[23~", "F11"},     {"\x1b[24~", "F12"},     {"\x1b[99~", nullptr},
    {"\x1b[1;5X", nullptr},   {"\x1bOx", nullptr},
}};
// Entries from here on start with Escape and are more than one byte long.
inline constexpr std::size_t kFirstSequence = 9;
static_assert(std::string_view(kEncoded[kFirstSequence - 1].bytes) == "\x1b");

// A stream under construction: its bytes, where the pauses fall, and the keys it must give.
struct Stream {
  std::string bytes;
  std::vector<std::size_t> pauses;  // byte offsets, ascending
  std::vector<KeyStroke> keys;
  bool loneEscapeLast = false;  // the last token was a lone Escape byte

  void Pause() {
    if (pauses.empty() || pauses.back() != bytes.size()) pauses.push_back(bytes.size());
    loneEscapeLast = false;
  }
  // Appends the bytes of one token. A lone Escape followed by '[' or 'O' would start a
  // sequence: on a terminal there is a pause between the two keys, so there is one here.
  void Append(std::string_view b) {
    if (loneEscapeLast && !b.empty() && (b[0] == '[' || b[0] == 'O')) Pause();
    bytes.append(b);
    loneEscapeLast = false;
  }
  void AppendLoneEscape() {
    Append("\x1b");
    keys.push_back(*platform::KeyForName("Esc"));
    loneEscapeLast = true;
  }
};

// A character typed as itself: printable ASCII or any character with a code page 437 byte.
inline bool AddCharacter(Stream& s, char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
  const auto key = platform::KeyForChar(c);
  if (!key) return false;
  std::string utf8;
  platform::AppendUtf8(utf8, c);
  s.Append(utf8);
  s.keys.push_back(*key);
  return true;
}

// Builds a stream from `data`: each token takes one byte (a few take more).
//   0x00-0x3F  a known key or sequence (below)
//   0x40-0x7F  a printable ASCII character (the next byte picks it)
//   0x80-0x9F  a character of code page 437 (the next byte picks it)
//   0xA0-0xBF  a character from code point bits in the next two or three bytes
//   0xC0-0xC7  a pause
//   0xC8-0xEF  a sequence cut short (next byte: which; the one after: where), then a pause
//   0xF0-0xFF  a UTF-8 character cut short (no pause needed: what follows is not a
//              continuation byte)
inline Stream BuildStream(const std::uint8_t* data, std::size_t size) {
  Stream s;
  std::size_t i = 0;
  const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const std::uint8_t b = data[i++];
    if (b < 0x40) {
      const Encoded& e = kEncoded[b % kEncoded.size()];
      if (std::string_view(e.bytes) == "\x1b") {
        s.AppendLoneEscape();
        continue;
      }
      s.Append(e.bytes);
      if (e.key) s.keys.push_back(*platform::KeyForName(e.key));
    } else if (b < 0x80) {
      AddCharacter(s, static_cast<char32_t>(0x20 + next() % 95));
    } else if (b < 0xA0) {
      AddCharacter(s, platform::Cp437ToUnicode(next()));
    } else if (b < 0xC0) {
      char32_t c = (static_cast<char32_t>(next()) << 8) | next();
      if (b & 1) c = (c << 8 | next()) % 0x110000;
      AddCharacter(s, c);
    } else if (b < 0xC8) {
      s.Pause();
    } else if (b < 0xF0) {
      // Every sequence that starts with Escape, cut after 1..len-1 bytes: taken byte by byte
      // at the pause, the Escape key and then each byte as the character it is.
      const Encoded& e = kEncoded[kFirstSequence + next() % (kEncoded.size() - kFirstSequence)];
      const std::string_view full(e.bytes);
      const std::size_t cut = 1 + next() % (full.size() - 1);
      const std::string_view part = full.substr(0, cut);
      s.Append(part);
      s.keys.push_back(*platform::KeyForName("Esc"));
      for (const char ch : part.substr(1)) s.keys.push_back(*platform::KeyForChar(static_cast<unsigned char>(ch)));
      s.Pause();
    } else {
      // The lead byte and some continuation bytes of a character of 2..4 bytes: no key.
      std::string utf8;
      platform::AppendUtf8(utf8, (b & 1) ? U'\U0001F600' : (b & 2) ? U'\u2591' : U'\u00E9');
      s.Append(std::string_view(utf8).substr(0, 1 + next() % (utf8.size() - 1)));
    }
  }
  return s;
}

// `seed` picks the cutting points.
inline std::string CheckEncoded(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
  const Stream s = BuildStream(data, size);
  platform::KeyDecoder d;
  Splitter split(seed);
  std::vector<KeyStroke> keys;
  std::size_t from = 0;
  const auto feedTo = [&](std::size_t to) {
    for (const auto& k : FeedInPieces(d, std::string_view(s.bytes).substr(from, to - from), split)) keys.push_back(k);
    from = to;
  };
  for (const std::size_t p : s.pauses) {
    feedTo(p);
    d.Flush();
    for (const auto& k : d.Take()) keys.push_back(k);
    if (d.Pending()) return "bytes pending after a flush at " + std::to_string(p) + " of " + Shown(s.bytes);
  }
  feedTo(s.bytes.size());
  d.Flush();
  for (const auto& k : d.Take()) keys.push_back(k);
  if (d.Pending()) return "bytes pending after the last flush of " + Shown(s.bytes);
  const std::string diff = CompareKeys(keys, s.keys);
  if (!diff.empty()) return diff + " in " + Shown(s.bytes);
  return {};
}

// The libFuzzer input: the first byte picks the kind (bit 0) and the cutting points (the
// rest), the other bytes are the input of that kind.
inline std::string Check(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::uint32_t seed = data[0] >> 1;
  if (data[0] & 1) return CheckEncoded(data + 1, size - 1, seed);
  return CheckArbitrary(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), seed);
}

}  // namespace key_decoder_check
