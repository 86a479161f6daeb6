/*
 * Maps 24-bit RGB colours onto the colours a terminal's declared depth offers and writes the SGR
 * escape sequences that select them. DepthFromEnvironment picks the depth, and ColourMapper::Map
 * turns RGB into a TermColour for that depth. At Direct the RGB value passes through; otherwise
 * NearestXterm256 or NearestAnsi16 picks the closest palette index by ColourDistance. AppendSgr
 * writes the sequence, and SgrLength counts its bytes without building it; the two must stay
 * byte-for-byte in step.
 */
#include "platform/frontends/terminal/colour.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Indexed by ANSI colour number; read by Ansi16Rgb and by NearestAnsi16's search.
constexpr std::array<std::uint32_t, 16> kAnsi16 = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
// These weights sum to 9, which NearestXterm256 uses as the divisor of its weighted mean.
constexpr int kWeightRed = 2, kWeightGreen = 4, kWeightBlue = 3;

int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

// The cube level nearest to one component; with the distance a weighted sum of component
// terms, the nearest cube colour is the nearest level in each component.
int NearestLevel(int v) {
  // The strict < lets ties keep the lower level: v = 115 is 20 from both 95 and 135, so the result
  // is index 1 (95).
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

// Counts decimal digits, giving 1 for 0; for example 255 gives 3.
std::size_t Digits(unsigned v) {
  std::size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

void AppendNumber(std::string& out, unsigned v) {
  // Ten places hold any 32-bit unsigned value; digits are stored lowest first, then appended in
  // reverse.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += digits[--n];
}

// One colour's parameters: "38;2;R;G;B", "38;5;N", "3N", "9N" (and 48, 4N, 10N for the
// background).
void AppendParams(std::string& out, ColourDepth depth, bool background, TermColour c) {
  switch (depth) {
    case ColourDepth::Direct:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, static_cast<unsigned>(Red(c)));
      out += ';';
      AppendNumber(out, static_cast<unsigned>(Green(c)));
      out += ';';
      AppendNumber(out, static_cast<unsigned>(Blue(c)));
      break;
    case ColourDepth::Palette256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, c);
      break;
    case ColourDepth::Ansi16:
    case ColourDepth::Plain:
      // Plain is written as Ansi16. Indices 0-7 give 30+c or 40+c, and 8-15 give the bright codes:
      // c = 9 as a background is 100 + 1 = 101.
      AppendNumber(out, (c < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + c % 8);
      break;
  }
}

// Must match AppendParams exactly. At Direct, 0xFF8000 gives "38;2;255;128;0": 5 + 3 + 1 + 3 + 1 +
// 1 = 14. At Ansi16, only the bright backgrounds 100-107 take three digits.
std::size_t ParamsLength(ColourDepth depth, bool background, TermColour c) {
  switch (depth) {
    case ColourDepth::Direct:
      return 5 + Digits(static_cast<unsigned>(Red(c))) + 1 + Digits(static_cast<unsigned>(Green(c))) + 1 +
             Digits(static_cast<unsigned>(Blue(c)));
    case ColourDepth::Palette256:
      return 5 + Digits(c);
    case ColourDepth::Ansi16:
    case ColourDepth::Plain:
      return background && c >= 8 ? 3 : 2;
  }
  // Reached only for an enum value that no case names.
  return 0;
}

// A null string contains nothing.
bool Contains(const char* s, std::string_view part) { return s && std::string_view(s).find(part) != std::string_view::npos; }

}  // namespace

ColourDepth DepthFromEnvironment(const char* term, const char* colorterm) {
  // COLORTERM must match exactly. No path here returns Plain.
  if (colorterm && (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit")) {
    return ColourDepth::Direct;
  }
  if (Contains(term, "direct")) return ColourDepth::Direct;
  if (Contains(term, "256color")) return ColourDepth::Palette256;
  return ColourDepth::Ansi16;
}

ColourDepth DepthFromEnvironment() { return DepthFromEnvironment(std::getenv("TERM"), std::getenv("COLORTERM")); }

// The index is masked to its low four bits, so 17 reads entry 1.
std::uint32_t Ansi16Rgb(int index) { return kAnsi16[static_cast<std::size_t>(index & 15)]; }

std::uint32_t Xterm256Rgb(int index) {
  if (index < 16) return Ansi16Rgb(index);
  if (index >= 232) {
    // Greys run 8 apart by 10 from 232: 232 is 8, 255 is 238.
    const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (v << 16) | (v << 8) | v;
  }
  const int i = index - 16;
  // The cube index is red*36 + green*6 + blue. For 196, i = 180: 180/36 = 5, 180/6 % 6 = 0, 180 %
  // 6 = 0, so the result is 0xFF0000.
  return (static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(i / 36)]) << 16) |
         (static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(i / 6 % 6)]) << 8) |
         static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(i % 6)]);
}

std::uint32_t ColourDistance(std::uint32_t a, std::uint32_t b) {
  const int r = Red(a) - Red(b), g = Green(a) - Green(b), bl = Blue(a) - Blue(b);
  // The largest value is 9 * 255 * 255 = 585225, which fits easily.
  return static_cast<std::uint32_t>(kWeightRed * r * r + kWeightGreen * g * g + kWeightBlue * bl * bl);
}

int NearestAnsi16(std::uint32_t rgb) {
  // Ties keep the lower index because the comparison is strict.
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (ColourDistance(rgb, kAnsi16[static_cast<std::size_t>(i)]) < ColourDistance(rgb, kAnsi16[static_cast<std::size_t>(best)])) best = i;
  }
  return best;
}

int NearestXterm256(std::uint32_t rgb) {
  const int cube = 16 + 36 * NearestLevel(Red(rgb)) + 6 * NearestLevel(Green(rgb)) + NearestLevel(Blue(rgb));
  // The distance to a grey g is a parabola in g, least at the weighted mean of the three
  // components: the nearest grey is one of the two levels around that mean.
  const int mean = (kWeightRed * Red(rgb) + kWeightGreen * Green(rgb) + kWeightBlue * Blue(rgb)) /
                   (kWeightRed + kWeightGreen + kWeightBlue);
  // The cube candidate stands unless a grey is strictly closer. With mean = 100, below is (100 -
  // 8) / 10 = 9, so the greys 98 and 108 are tried.
  int best = cube;
  const int below = mean < 8 ? 0 : mean >= 238 ? 23 : (mean - 8) / 10;
  for (int step : {below, below + 1}) {
    // Past the last grey when below is 23.
    if (step > 23) continue;
    if (ColourDistance(rgb, Xterm256Rgb(232 + step)) < ColourDistance(rgb, Xterm256Rgb(best))) best = 232 + step;
  }
  return best;
}

ColourMapper::ColourMapper(ColourDepth depth) : depth_(depth) {}

TermColour ColourMapper::Map(std::uint32_t rgb) {
  // After this mask no RGB value can equal kUnknownColour, the rgb an empty cache entry holds, so
  // a first lookup always computes.
  rgb &= 0xFFFFFF;
  if (depth_ == ColourDepth::Direct) return rgb;
  // The product wraps modulo 2^32, and its top 10 bits pick one of 1024 slots. A colour hashing to
  // an occupied slot replaces its entry.
  Entry& e = cache_[(rgb * 2654435761u) >> 22];
  if (e.rgb != rgb) {
    e.rgb = rgb;
    e.colour = static_cast<TermColour>(depth_ == ColourDepth::Palette256 ? NearestXterm256(rgb) : NearestAnsi16(rgb));
  }
  return e.colour;
}

// With fg = 1 and bg = 4 at Ansi16 this writes "\x1b[31;44m".
void AppendSgr(std::string& out, ColourDepth depth, TermColour fg, TermColour bg) {
  if (fg == kUnknownColour && bg == kUnknownColour) return;
  out += "\x1b[";
  if (fg != kUnknownColour) AppendParams(out, depth, false, fg);
  if (fg != kUnknownColour && bg != kUnknownColour) out += ';';
  if (bg != kUnknownColour) AppendParams(out, depth, true, bg);
  out += 'm';
}

std::size_t SgrLength(ColourDepth depth, TermColour fg, TermColour bg) {
  if (fg == kUnknownColour && bg == kUnknownColour) return 0;
  // The 3 counts ESC, '[' and the final 'm'.
  std::size_t n = 3;
  if (fg != kUnknownColour) n += ParamsLength(depth, false, fg);
  if (fg != kUnknownColour && bg != kUnknownColour) n += 1;
  if (bg != kUnknownColour) n += ParamsLength(depth, true, bg);
  return n;
}

}  // namespace platform
