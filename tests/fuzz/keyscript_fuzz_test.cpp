// The key-script parser over a seeded random corpus: byte soup built from the pieces scripts
// are made of (checked against keyscript_check.h), and well-formed scripts generated together
// with the keys they must give.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "keyscript_check.h"
#include "support/shown_bytes.h"
#include "platform/cp437.h"

namespace {

std::string Shown(const std::string& s) { return testing_support::ShownBytes(s); }

constexpr std::array<const char*, 28> kFragments = {
    "<at ",   "<hold ", "<Enter>", "<C-",     ">",     "<",        "<lt>",   "<F",  "<F1>",
    "<F12>",  "<Up>",   "<C-Break>", "<at 3>", "<hold 0>", "<at 18446744073709551616>",
    "\n",     "\r\n",   "\xC3\xA9" /* é */,   "\xE2\x96\x91" /* ░ */,  "\xE2\x82\xAC" /* € */,
    "\xF0\x9F\x98\x80" /* emoji */, "\xC3" /* cut short */, "\xE2\x96" /* cut short */,
    "\x80",   "\xED\xA0\x80" /* surrogate */, "\xC0\xBC" /* overlong '<' */,
    "\xE2\x99\xAA" /* the picture of byte 13 */, "<at 1000000000>"};

TEST(KeyScriptFuzz, SeededCorpusKeepsProperties) {
  std::mt19937 rng(20240601);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    const int parts = pick(12);
    for (int i = 0; i < parts; ++i) {
      switch (pick(4)) {
        case 0: s += kFragments[pick(static_cast<int>(kFragments.size()))]; break;
        case 1: s += static_cast<char>(rng()); break;                 // any byte
        case 2: s += static_cast<char>(0x20 + pick(0x5F)); break;     // printable ASCII
        default: s += std::to_string(rng() % 100000); break;          // numbers for <at/<hold
      }
    }
    const std::string broken = keyscript_check::Check(s);
    ASSERT_EQ(broken, "") << "script: " << Shown(s);
  }
}

// Well-formed scripts: characters, named keys, <at N>, <hold N> and line breaks in any order.
TEST(KeyScriptFuzz, GeneratedScriptsGiveTheirKeys) {
  static constexpr std::array<const char*, 12> kNames = {"Enter", "Esc",  "Tab",  "Bksp",    "PgDn", "F1",
                                                          "F11",   "C-q",  "C-z", "C-Right", "C-Break", "lt"};
  static constexpr std::array<char32_t, 8> kChars = {U'a', U'Z', U' ', U'~', U'\t', U'\u00E9', U'\u2591', U'\u03C0'};
  std::mt19937 rng(7);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 2000; ++n) {
    std::string script;
    std::vector<platform::ScriptKey> expected;
    std::optional<std::uint64_t> at;
    std::uint64_t nextAt = 0;  // each <at N> later than the one before
    int hold = 4;
    const auto addKey = [&](platform::KeyStroke k) {
      expected.push_back({k, at, hold, {}});
      at.reset();
    };
    const int tokens = pick(10);
    for (int t = 0; t < tokens || at; ++t) {
      switch (pick(t >= tokens ? 2 : 5)) {  // past the end, only keys (a pending <at> needs one)
        case 0: {
          const char32_t c = kChars[pick(static_cast<int>(kChars.size()))];
          platform::AppendUtf8(script, c);
          addKey(*platform::KeyForChar(c));
          break;
        }
        case 1: {
          const std::string name = kNames[pick(static_cast<int>(kNames.size()))];
          script += "<" + name + ">";
          addKey(name == "lt" ? *platform::KeyForChar('<') : *platform::KeyForName(name));
          break;
        }
        case 2:
          if (at) break;  // one <at N> before a key
          at = nextAt + rng() % 5000;
          nextAt = *at + 1;
          script += "<at " + std::to_string(*at) + ">";
          break;
        case 3:
          hold = pick(40);
          script += "<hold " + std::to_string(hold) + ">";
          break;
        default: script += pick(2) ? "\n" : "\r\n"; break;
      }
    }
    const platform::ParsedScript p = platform::ParseKeyScript(script);
    ASSERT_EQ(p.error, "") << "script: " << Shown(script);
    ASSERT_EQ(p.keys.size(), expected.size()) << "script: " << Shown(script);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(keyscript_check::SameKey(p.keys[i].key, expected[i].key)) << "key " << i << " of " << Shown(script);
      EXPECT_EQ(p.keys[i].atRetrace, expected[i].atRetrace) << "key " << i << " of " << Shown(script);
      EXPECT_EQ(p.keys[i].holdRetraces, expected[i].holdRetraces) << "key " << i << " of " << Shown(script);
    }
  }
}

}  // namespace
