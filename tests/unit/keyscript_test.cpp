// ParseKeyScript: characters type themselves through the US layout or as code page 437 bytes,
// named keys give their BIOS words and make codes, <at N> times the next key, <hold N> all
// keys after it, and a fault names what it stumbled on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontends/headless/keyscript.h"

namespace {

// The key a case expects: character, BIOS scan code and make code. It is untimed and held for 4
// retraces unless the case sets otherwise.
struct Key {
  std::uint8_t ch, scan, make;
  bool ctrlBreak = false;
  std::optional<std::uint64_t> at = std::nullopt;
  // The hold a key gets when no <hold N> came before it. HoldForAllAfter shows that a hold, once
  // given, applies to every later key.
  int hold = 4;
};

// A typed ASCII key whose scan code equals its make code, as 'a' with 0x1E.
Key Ascii(char c, std::uint8_t make) { return {static_cast<std::uint8_t>(c), make, make}; }
// An extended key has character 0 and a BIOS scan code that can differ from its make code: F11
// gives 133 with make 0x57.
Key Ext(std::uint8_t scan, std::uint8_t make) { return {0, scan, make}; }
Key Cp437(std::uint8_t b) { return {b, 0, 0x38}; }  // entered with Alt on the numeric pad
// Both take the key by value and return a changed copy, so they nest, as in At(9, Hold(2, ...)).
Key At(std::uint64_t n, Key k) { k.at = n; return k; }
Key Hold(int n, Key k) { k.hold = n; return k; }

// Each character of `chars` with the make code at the same place in `makes`.
std::vector<Key> Typed(const std::string& chars, const std::vector<std::uint8_t>& makes) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < chars.size(); ++i) keys.push_back(Ascii(chars[i], makes[i]));
  return keys;
}

// Make codes in alphabetical order of the letters. Both cases of a letter, and Ctrl with it, use
// the same entry.
const std::vector<std::uint8_t> kLetterMakes = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::vector<Key> CtrlLetters() {
  std::vector<Key> keys;
  // Ctrl with the i-th letter gives character i + 1, so <C-a> is 1 and <C-z> is 26, with the
  // letter's make code as both scan and make.
  for (int i = 0; i < 26; ++i) keys.push_back({static_cast<std::uint8_t>(i + 1), kLetterMakes[i], kLetterMakes[i]});
  return keys;
}

// A case with no errorParts must parse. Empty and OnlyNewlines are valid cases that give no keys.
struct ParseCase {
  const char* name;
  std::string script;
  std::vector<Key> keys;                 // when the script is valid
  // Each part must appear somewhere in the error text, in any order.
  std::vector<std::string> errorParts;   // when it is not: what the error must mention
};

// Names a failing case by its name instead of printing the whole struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class KeyScript : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyScript, Parses) {
  const ParseCase& c = GetParam();
  const platform::ParsedScript p = platform::ParseKeyScript(c.script);
  // A fault case only checks that the error mentions its parts; any keys returned with a fault are
  // not checked.
  if (!c.errorParts.empty()) {
    ASSERT_FALSE(p.error.empty()) << "the script was accepted";
    for (const auto& part : c.errorParts) EXPECT_NE(p.error.find(part), std::string::npos) << p.error;
    return;
  }
  ASSERT_EQ(p.error, "");
  // ASSERT stops the test before the loop could index past the shorter list.
  ASSERT_EQ(p.keys.size(), c.keys.size());
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    const platform::ScriptKey& got = p.keys[i];
    const Key& want = c.keys[i];
    // SCOPED_TRACE adds the key's index to every failure reported below it.
    SCOPED_TRACE("key " + std::to_string(i));
    EXPECT_EQ(got.key.ch, want.ch);
    EXPECT_EQ(got.key.scan, want.scan);
    EXPECT_EQ(got.key.make, want.make);
    EXPECT_EQ(got.key.ctrlBreak, want.ctrlBreak);
    // Compares std::optional values, so a timed key against an untimed one fails even when the
    // other fields match.
    EXPECT_EQ(got.atRetrace, want.at);
    EXPECT_EQ(got.holdRetraces, want.hold);
  }
}

// A script arriving in pieces (from a pipe) gives the same keys and the same fault, wherever
// the pieces end: split at every byte, and one byte at a time.
TEST_P(KeyScript, SameInPieces) {
  const ParseCase& c = GetParam();
  // Pieces are compared with the whole parse rather than with c.keys, so fault cases are checked
  // too. The written text, which Parses ignores, is compared here.
  const platform::ParsedScript whole = platform::ParseKeyScript(c.script);
  // Drives KeyScriptParser as a reader would. Next gives a key, a fault or the end, and any other
  // result asks for input: the next piece or, once none are left, EndInput. The loop returns only
  // on Fault or End, so EndInput must lead the parser to one of them.
  auto parse = [](const std::vector<std::string>& pieces) {
    platform::ParsedScript out;
    platform::KeyScriptParser parser;
    std::size_t next = 0;
    for (platform::ScriptKey key;;) {
      // key is reused for every call; each Key result is copied into out before Next runs again.
      const auto r = parser.Next(key);
      if (r == platform::KeyScriptParser::Result::Key) {
        out.keys.push_back(key);
      } else if (r == platform::KeyScriptParser::Result::Fault) {
        out.error = parser.Fault();
        return out;
      } else if (r == platform::KeyScriptParser::Result::End) {
        return out;
      } else if (next < pieces.size()) {
        parser.Feed(pieces[next++]);
      } else {
        parser.EndInput();
      }
    }
  };
  auto same = [&whole](const platform::ParsedScript& p, const std::string& how) {
    EXPECT_EQ(p.error, whole.error) << how;
    // ASSERT inside the lambda only leaves the lambda, so the remaining splits and the
    // byte-by-byte run still happen after a mismatch.
    ASSERT_EQ(p.keys.size(), whole.keys.size()) << how;
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
      EXPECT_EQ(p.keys[i].key.ch, whole.keys[i].key.ch) << how << ", key " << i;
      EXPECT_EQ(p.keys[i].key.scan, whole.keys[i].key.scan) << how << ", key " << i;
      EXPECT_EQ(p.keys[i].atRetrace, whole.keys[i].atRetrace) << how << ", key " << i;
      EXPECT_EQ(p.keys[i].holdRetraces, whole.keys[i].holdRetraces) << how << ", key " << i;
      EXPECT_EQ(p.keys[i].written, whole.keys[i].written) << how << ", key " << i;
    }
  };
  // cut runs up to the size inclusive, so an empty first piece and an empty second piece are both
  // tried. 'ab<Foo>' is split 8 ways.
  for (std::size_t cut = 0; cut <= c.script.size(); ++cut) {
    same(parse({c.script.substr(0, cut), c.script.substr(cut)}), "split at " + std::to_string(cut));
  }
  // Feeding one byte at a time puts a piece boundary inside every multi-byte UTF-8 character and
  // every <...> name. For the empty script there are no pieces, and the first request for input
  // gets EndInput.
  std::vector<std::string> bytes;
  for (const char ch : c.script) bytes.emplace_back(1, ch);
  same(parse(bytes), "byte by byte");
}

// Fault offsets count from 0 at the first byte of the offending token: '<' is byte 2 in 'ab<Foo>'
// and byte 1 in 'a<Ent', and the second <at 5> in '<at 5>a<at 5>b' is byte 7. <at N> accepts up to
// 1000000000 and <hold N> up to 1000000, and the cases just past each limit fault. Each <at N>
// must be later than the previous one, with a key before the end and before the next <at N>.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyScript,
    ::testing::Values(
        // Characters
        ParseCase{"Empty", "", {}, {}},
        ParseCase{"LowerA", "a", {Ascii('a', 0x1E)}, {}},
        ParseCase{"UpperH", "H", {Ascii('H', 0x23)}, {}},
        ParseCase{"Space", " ", {Ascii(' ', 0x39)}, {}},
        ParseCase{"Alphabet", "abcdefghijklmnopqrstuvwxyz", Typed("abcdefghijklmnopqrstuvwxyz", kLetterMakes), {}},
        ParseCase{"UpperAlphabet", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", Typed("ABCDEFGHIJKLMNOPQRSTUVWXYZ", kLetterMakes), {}},
        ParseCase{"DigitRow", "1234567890-=", Typed("1234567890-=", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), {}},
        ParseCase{"ShiftedDigitRow", "!@#$%^&*()_+", Typed("!@#$%^&*()_+", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), {}},
        ParseCase{"Punctuation", "`~[{]}\\|;:'\",.>/?",
                  Typed("`~[{]}\\|;:'\",.>/?", {0x29, 0x29, 0x1A, 0x1A, 0x1B, 0x1B, 0x2B, 0x2B, 0x27, 0x27,
                                               0x28, 0x28, 0x33, 0x34, 0x34, 0x35, 0x35}),
                  {}},
        ParseCase{"NewlinesIgnored", "\na\r\nb\n\r", {Ascii('a', 0x1E), Ascii('b', 0x30)}, {}},
        ParseCase{"OnlyNewlines", "\n\r\n", {}, {}},
        ParseCase{"TabCharacterIsTab", "\t", {Ascii('\t', 0x0F)}, {}},
        ParseCase{"EscCharacterIsEsc", "\x1B", {Ascii('\x1B', 0x01)}, {}},
        ParseCase{"ControlByteIsCtrlLetter", "\x03", {{3, 0x2E, 0x2E}}, {}},
        ParseCase{"DeleteIsCtrlBackspace", "\x7F", {{0x7F, 0x0E, 0x0E}}, {}},
        ParseCase{"EAcute", "\xC3\xA9", {Cp437(0x82)}, {}},
        ParseCase{"LightShade", "\xE2\x96\x91", {Cp437(0xB0)}, {}},
        ParseCase{"Pi", "\xCF\x80", {Cp437(0xE3)}, {}},
        ParseCase{"HouseIsByte7F", "\xE2\x8C\x82", {Cp437(0x7F)}, {}},
        ParseCase{"MixedText", "H\xC3\xA9!", {Ascii('H', 0x23), Cp437(0x82), Ascii('!', 0x02)}, {}},
        ParseCase{"GreaterThanAlone", ">", {Ascii('>', 0x34)}, {}},
        // Named keys
        ParseCase{"Enter", "<Enter>", {Ascii('\r', 0x1C)}, {}},
        ParseCase{"Esc", "<Esc>", {Ascii('\x1B', 0x01)}, {}},
        ParseCase{"Tab", "<Tab>", {Ascii('\t', 0x0F)}, {}},
        ParseCase{"Bksp", "<Bksp>", {Ascii('\b', 0x0E)}, {}},
        ParseCase{"Cursor", "<Up><Down><Left><Right>", {Ext(72, 0x48), Ext(80, 0x50), Ext(75, 0x4B), Ext(77, 0x4D)}, {}},
        ParseCase{"Editing", "<Home><End><Ins><Del><PgUp><PgDn>",
                  {Ext(71, 0x47), Ext(79, 0x4F), Ext(82, 0x52), Ext(83, 0x53), Ext(73, 0x49), Ext(81, 0x51)}, {}},
        ParseCase{"F1ToF10", "<F1><F2><F3><F4><F5><F6><F7><F8><F9><F10>",
                  {Ext(59, 0x3B), Ext(60, 0x3C), Ext(61, 0x3D), Ext(62, 0x3E), Ext(63, 0x3F), Ext(64, 0x40),
                   Ext(65, 0x41), Ext(66, 0x42), Ext(67, 0x43), Ext(68, 0x44)},
                  {}},
        ParseCase{"F11F12", "<F11><F12>", {Ext(133, 0x57), Ext(134, 0x58)}, {}},
        ParseCase{"CtrlArrows", "<C-Left><C-Right>", {Ext(115, 0x4B), Ext(116, 0x4D)}, {}},
        ParseCase{"CtrlLetters",
                  "<C-a><C-b><C-c><C-d><C-e><C-f><C-g><C-h><C-i><C-j><C-k><C-l><C-m><C-n><C-o><C-p><C-q>"
                  "<C-r><C-s><C-t><C-u><C-v><C-w><C-x><C-y><C-z>",
                  CtrlLetters(), {}},
        ParseCase{"CtrlBreak", "<C-Break>", {{0, 0, 0x46, true}}, {}},
        ParseCase{"LessThan", "<lt>", {Ascii('<', 0x33)}, {}},
        ParseCase{"NamesBetweenCharacters", "a<Enter>b", {Ascii('a', 0x1E), Ascii('\r', 0x1C), Ascii('b', 0x30)}, {}},
        // Timing
        ParseCase{"AtTimesNextKeyOnly", "<at 5>ab", {At(5, Ascii('a', 0x1E)), Ascii('b', 0x30)}, {}},
        ParseCase{"AtZero", "<at 0><Esc>", {At(0, Ascii('\x1B', 0x01))}, {}},
        ParseCase{"AtLatest", "<at 1000000000>a", {At(1000000000, Ascii('a', 0x1E))}, {}},
        ParseCase{"AtsLaterAndLater", "<at 5>a<at 6>b<at 900>c",
                  {At(5, Ascii('a', 0x1E)), At(6, Ascii('b', 0x30)), At(900, Ascii('c', 0x2E))}, {}},
        ParseCase{"UntimedKeysBetweenAts", "<at 5>ab<at 7>c",
                  {At(5, Ascii('a', 0x1E)), Ascii('b', 0x30), At(7, Ascii('c', 0x2E))}, {}},
        ParseCase{"AtAcrossNewline", "<at 3>\n<Enter>", {At(3, Ascii('\r', 0x1C))}, {}},
        ParseCase{"AtThenHold", "<at 9><hold 2>a", {At(9, Hold(2, Ascii('a', 0x1E)))}, {}},
        ParseCase{"HoldForAllAfter", "a<hold 10>bc", {Ascii('a', 0x1E), Hold(10, Ascii('b', 0x30)), Hold(10, Ascii('c', 0x2E))}, {}},
        ParseCase{"HoldChangedAgain", "<hold 0>a<hold 7><F1>", {Hold(0, Ascii('a', 0x1E)), Hold(7, Ext(59, 0x3B))}, {}},
        ParseCase{"HoldLargest", "<hold 1000000>a", {Hold(1000000, Ascii('a', 0x1E))}, {}},
        // Faults
        ParseCase{"UnknownName", "ab<Foo>", {}, {"<Foo>", "at byte 2"}},
        ParseCase{"LowerCaseName", "<enter>", {}, {"<enter>"}},
        ParseCase{"EmptyName", "<>", {}, {"<>"}},
        ParseCase{"F0", "<F0>", {}, {"<F0>"}},
        ParseCase{"F13", "<F13>", {}, {"<F13>"}},
        ParseCase{"F01", "<F01>", {}, {"<F01>"}},
        ParseCase{"CtrlDigit", "<C-1>", {}, {"<C-1>"}},
        ParseCase{"BareLessThan", "<<Enter>", {}, {"<<Enter>"}},
        ParseCase{"Unterminated", "a<Ent", {}, {"unterminated", "<Ent", "at byte 1"}},
        ParseCase{"NameLongerThanAnyKey", "<" + std::string(33, 'x') + ">", {}, {"unterminated", "<xxxx"}},
        ParseCase{"LineBreakInNameShownEscaped", "<En\nter>", {}, {"<En\\x0Ater>"}},
        ParseCase{"AtAtEnd", "a<at 5>", {}, {"<at 5>"}},
        ParseCase{"AtBeforeNewlineAtEnd", "<at 5>\n", {}, {"<at 5>"}},
        ParseCase{"AtWithoutNumber", "<at >a", {}, {"<at >"}},
        ParseCase{"AtNegative", "<at -1>a", {}, {"<at -1>"}},
        ParseCase{"AtTooLarge", "<at 18446744073709551616>a", {}, {"<at 18446744073709551616>"}},
        ParseCase{"AtBeyondReach", "<at 18446744073709551615>a", {}, {"<at 18446744073709551615>", "1000000000"}},
        ParseCase{"AtJustBeyondReach", "<at 1000000001>a", {}, {"<at 1000000001>", "1000000000"}},
        ParseCase{"AtSameAsBefore", "<at 5>a<at 5>b", {}, {"<at 5> at byte 7", "not later", "<at 5>"}},
        ParseCase{"AtEarlierThanBefore", "<at 9>a\n<at 3>b", {}, {"<at 3> at byte 8", "not later", "<at 9>"}},
        ParseCase{"AtAfterAt", "<at 5><at 6>a", {}, {"<at 6> at byte 6", "<at 5>", "no key between"}},
        ParseCase{"HoldTooLong", "<hold 1000001>a", {}, {"<hold 1000001>"}},
        ParseCase{"HoldNotANumber", "<hold 4x>a", {}, {"<hold 4x>"}},
        ParseCase{"EuroSign", "a\xE2\x82\xAC", {}, {"U+20AC", "at byte 1"}},
        ParseCase{"NulCharacter", std::string("a\0b", 3), {}, {"U+0000"}},
        // Not UTF-8: each named with its byte offset
        ParseCase{"TruncatedUtf8", "a\xC3", {}, {"not UTF-8 at byte 1", "\\xC3"}},
        ParseCase{"StrayContinuationByte", "\x80", {}, {"not UTF-8 at byte 0", "\\x80"}},
        ParseCase{"OverlongLessThan", "ab\xC0\xBC", {}, {"not UTF-8 at byte 2", "\\xC0"}},
        ParseCase{"Surrogate", "<Enter>\xED\xA0\x80", {}, {"not UTF-8 at byte 7", "\\xED"}},
        ParseCase{"BeyondUnicode", "\xF4\x90\x80\x80", {}, {"not UTF-8 at byte 0"}},
        ParseCase{"ByteFF", "xyz\xFF", {}, {"not UTF-8 at byte 3", "\\xFF"}},
        ParseCase{"LeadByteThenLetter", "\xE2z", {}, {"not UTF-8 at byte 0"}},
        // Pictures of code page 437's control codes would type those codes: the key is named
        ParseCase{"NoteIsEnter", "ab\xE2\x99\xAA", {}, {"U+266A", "byte 13", "at byte 2", "<Enter>"}},
        ParseCase{"LeftArrowIsEsc", "\xE2\x86\x90", {}, {"U+2190", "byte 27", "<Esc>"}},
        ParseCase{"InverseBulletIsBackspace", "\xE2\x97\x98", {}, {"U+25D8", "byte 8", "<Bksp>"}},
        ParseCase{"CircleIsTab", "\xE2\x97\x8B", {}, {"U+25CB", "byte 9", "<Tab>"}},
        ParseCase{"SmileyIsCtrlA", "\xE2\x98\xBA", {}, {"U+263A", "byte 1", "<C-a>"}},
        ParseCase{"RightAngleHasNoKey", "\xE2\x88\x9F", {}, {"U+221F", "byte 28", "no key"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

}  // namespace
