// Colours as a terminal is told them: the depth a terminal declares through its environment,
// the nearest colour it has for an RGB value, and the SGR parameters that select it in their
// shortest form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

enum class ColourDepth {
  Plain,       // no colours (output not to a terminal, or NO_COLOR)
  Ansi16,      // SGR 30-37, 90-97 and 40-47, 100-107
  Palette256,  // SGR 38;5;N with the 6x6x6 cube and the 24 greys (16..255)
  Direct,      // SGR 38;2;R;G;B
};

// The depth a terminal declares: COLORTERM "truecolor" or "24bit", or a TERM naming direct
// colour ("xterm-direct"), is 24-bit; a TERM naming 256 colours ("xterm-256color",
// "tmux-256color") is the 256-colour palette; anything else is the 16 ANSI colours. Null
// pointers count as unset.
ColourDepth DepthFromEnvironment(const char* term, const char* colorterm);
// The same from this process's TERM and COLORTERM.
ColourDepth DepthFromEnvironment();

// A colour as sent to the terminal: 0xRRGGBB at Direct, the palette index otherwise.
using TermColour = std::uint32_t;
// No colour known (a cell the terminal has not been told, the state after a reset).
inline constexpr TermColour kUnknownColour = 0xFFFFFFFFu;

// The RGB value the 16 ANSI colours stand for here: the adapter's own 16 text colours in ANSI
// order (black, red, green, brown, blue, magenta, cyan, light grey, then the bright ones), so
// that text-mode colours go to the ANSI colour of the same name however a theme draws it.
std::uint32_t Ansi16Rgb(int index);
// xterm's 256-colour palette from index 16: the cube of levels 0, 95, 135, 175, 215, 255 and
// the greys 8, 18, ... 238. (0..15 are the theme's; they are never chosen at this depth.)
std::uint32_t Xterm256Rgb(int index);

// The distance the nearest colour is chosen by: squared component differences weighted 2, 4, 3
// for red, green, blue (green counts most, as the eye sees it).
std::uint32_t ColourDistance(std::uint32_t a, std::uint32_t b);
int NearestAnsi16(std::uint32_t rgb);
int NearestXterm256(std::uint32_t rgb);

// Maps RGB values to the colours of one depth, remembering recent answers (a picture has few
// colours and maps thousands of cells a frame).
class ColourMapper {
 public:
  explicit ColourMapper(ColourDepth depth);
  ColourDepth depth() const { return depth_; }
  TermColour Map(std::uint32_t rgb);

 private:
  ColourDepth depth_;
  struct Entry {
    std::uint32_t rgb = kUnknownColour;
    TermColour colour = 0;
  };
  std::array<Entry, 1024> cache_{};
};

// Appends an SGR sequence ("\x1b[...m") that sets the foreground `fg` and the background `bg`
// (kUnknownColour: leave that one as it is) at `depth`, both in one sequence; nothing when
// both are kUnknownColour.
void AppendSgr(std::string& out, ColourDepth depth, TermColour fg, TermColour bg);
// Its length, without building it.
std::size_t SgrLength(ColourDepth depth, TermColour fg, TermColour bg);

}  // namespace platform
