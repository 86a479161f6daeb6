// The terminal key decoder: escape sequences of xterm-like terminals, control bytes, UTF-8,
// a lone Escape told from a sequence, and input split anywhere.
#include <gtest/gtest.h>

#include "platform/frontends/keys.h"
#include "platform/frontends/terminal/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::KeyStroke;

// A compact picture of a key: character and scan code, or "break" for Ctrl-Break.
std::string Show(const std::vector<KeyStroke>& keys) {
  std::string s;
  for (const auto& k : keys) {
    if (!s.empty()) s += ' ';
    s += k.ctrlBreak ? std::string("break") : std::to_string(k.ch) + "/" + std::to_string(k.scan);
  }
  return s;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string keys;  // after a flush
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, Keys) {
  KeyDecoder d;
  d.Feed(GetParam().bytes);
  d.Flush();
  EXPECT_EQ(Show(d.Take()), GetParam().keys);
  EXPECT_FALSE(d.Pending());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(DecodeCase{"Letters", "aZ", "97/30 90/44"}, DecodeCase{"Enter", "\r", "13/28"},
                      DecodeCase{"BackspaceDel", "\x7f", "8/14"}, DecodeCase{"Tab", "\t", "9/15"},
                      DecodeCase{"CtrlA", "\x01", "1/30"}, DecodeCase{"CtrlC", "\x03", "break"},
                      DecodeCase{"LoneEscape", "\x1b", "27/1"}, DecodeCase{"ArrowsCsi", "\x1b[A\x1b[B\x1b[C\x1b[D", "0/72 0/80 0/77 0/75"},
                      DecodeCase{"ArrowsSs3", "\x1bOA\x1bOD", "0/72 0/75"}, DecodeCase{"HomeEndCsi", "\x1b[H\x1b[F", "0/71 0/79"},
                      DecodeCase{"HomeEndTilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "0/71 0/79 0/71 0/79"},
                      DecodeCase{"InsDel", "\x1b[2~\x1b[3~", "0/82 0/83"}, DecodeCase{"Pages", "\x1b[5~\x1b[6~", "0/73 0/81"},
                      DecodeCase{"CtrlArrows", "\x1b[1;5D\x1b[1;5C", "0/115 0/116"},
                      DecodeCase{"FunctionKeys", "\x1bOP\x1b[15~\x1b[21~\x1b[24~", "0/59 0/63 0/68 0/134"},
                      DecodeCase{"Utf8ToCodePage", "\xc3\xa9", "130/0"}, DecodeCase{"EscapeThenLetter", "\x1bx", "27/1 120/45"},
                      DecodeCase{"UnknownSequenceDropped", "\x1b[99~a", "97/30"},
                      DecodeCase{"CutUtf8Dropped", "a\xc3", "97/30"},
                      DecodeCase{"CutUtf8BeforeEnter", "\xe2\x96\r", "13/28"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTiming, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Take().empty());
  EXPECT_TRUE(d.Pending());
  d.Feed("[");
  EXPECT_TRUE(d.Take().empty());
  d.Feed("1;5");
  EXPECT_TRUE(d.Take().empty());
  d.Feed("D");
  EXPECT_EQ(Show(d.Take()), "0/115");
  EXPECT_FALSE(d.Pending());
}

// Arbitrary bytes, input split anywhere and pauses in between: tests/fuzz/key_decoder_fuzz_test.cpp
// (with a libFuzzer target over the same checks).

}  // namespace
