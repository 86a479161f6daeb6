// The terminal frame encoder, checked through a small model of a terminal that carries out what
// it sends (cursor moves, carriage return, line feed, backspace, colours, UTF-8 characters, the
// wait to wrap after the last column): after every frame the model shows the cells asked for,
// whatever changed between frames; an unchanged frame sends nothing; a small change sends
// little; every frame is wrapped in synchronized output.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frontends/terminal/frame_encoder.h"

namespace {

using platform::ColourDepth;
using platform::CursorShape;
using platform::FrameEncoder;
using platform::kPixelPair;
using platform::TermCell;
using platform::TermColour;

constexpr char32_t kUpper = 0x2580, kLower = 0x2584, kFull = 0x2588;

// What a terminal does with the bytes, as far as the encoder uses it; anything else is an error.
class TerminalModel {
 public:
  struct Cell {
    char32_t glyph = U'?';
    TermColour fg = 0xDEAD, bg = 0xDEAD;
  };
  TerminalModel(int cols, int rows, ColourDepth depth) : cols_(cols), rows_(rows), depth_(depth), cells_(cols * rows) {}

  // Carries out one frame's bytes; returns an error text or "".
  std::string Run(const std::string& bytes) {
    if (bytes.rfind("\x1b[?2026h", 0) != 0) return "the frame does not begin synchronized output";
    if (bytes.size() < 16 || bytes.compare(bytes.size() - 8, 8, "\x1b[?2026l") != 0) return "the frame does not end it";
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return "escape without [";
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end >= bytes.size()) return "sequence cut short";
        const std::string params = bytes.substr(i + 2, end - i - 2);
        const std::string err = Csi(params, bytes[end]);
        if (!err.empty()) return err;
        i = end + 1;
      } else if (b == '\r') {
        col_ = 0;
        ++i;
      } else if (b == '\n') {
        if (col_ >= cols_) col_ = cols_ - 1;
        if (row_ + 1 >= rows_) return "line feed at the bottom row would scroll";
        ++row_;
        ++i;
      } else if (b == '\b') {
        if (col_ >= cols_) col_ = cols_ - 1;
        if (col_ > 0) --col_;
        ++i;
      } else if (b < 0x20) {
        return "control byte " + std::to_string(b);
      } else {
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : (b & (0x7F >> len));
        for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        if (col_ >= cols_) return "a character after the last column would wrap";
        cells_[row_ * cols_ + col_] = {c, fg_, bg_};
        ++col_;
        i += static_cast<std::size_t>(len);
      }
    }
    return "";
  }

  // The cell's look as the encoder's input describes it: a pixel pair's two colours, a blank's
  // background, a character's glyph and colours.
  bool Shows(int r, int c, const TermCell& want) const {
    const Cell& got = cells_[r * cols_ + c];
    if (want.glyph == kPixelPair) {
      TermColour top, bottom;
      if (got.glyph == U' ') {
        top = bottom = got.bg;
      } else if (got.glyph == kFull) {
        top = bottom = got.fg;
      } else if (got.glyph == kUpper) {
        top = got.fg;
        bottom = got.bg;
      } else if (got.glyph == kLower) {
        top = got.bg;
        bottom = got.fg;
      } else {
        return false;
      }
      return top == want.fg && bottom == want.bg;
    }
    if (want.glyph == U' ') return got.glyph == U' ' && got.bg == want.bg;
    return got.glyph == want.glyph && got.fg == want.fg && got.bg == want.bg;
  }

  bool cursorVisible = false;
  int row() const { return row_; }
  int col() const { return col_; }
  int cursorStyle = 0;

 private:
  std::string Csi(const std::string& params, char final) {
    std::vector<int> p;
    bool priv = !params.empty() && params[0] == '?';
    std::string body = priv ? params.substr(1) : params;
    if (final == 'q') {
      if (body.size() < 2 || body.back() != ' ') return "odd cursor style";
      cursorStyle = std::stoi(body.substr(0, body.size() - 1));
      return "";
    }
    std::stringstream in(body);
    std::string item;
    while (std::getline(in, item, ';')) p.push_back(item.empty() ? -1 : std::stoi(item));
    if (body.empty()) p.clear();
    auto arg = [&](std::size_t k, int def) { return k < p.size() && p[k] >= 0 ? p[k] : def; };
    if (priv) {
      if (p.size() != 1) return "private mode list";
      if (p[0] == 2026) return "";
      if (p[0] == 25) {
        cursorVisible = final == 'h';
        return "";
      }
      return "unknown private mode";
    }
    switch (final) {
      case 'H':
        row_ = arg(0, 1) - 1;
        col_ = arg(1, 1) - 1;
        if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) return "absolute move off the screen";
        return "";
      case 'C':
      case 'D':
      case 'B':
        if (col_ >= cols_) return "relative move while waiting to wrap";
        if (final == 'C') col_ += arg(0, 1);
        if (final == 'D') col_ -= arg(0, 1);
        if (final == 'B') row_ += arg(0, 1);
        if (row_ >= rows_ || col_ < 0 || col_ >= cols_) return "relative move off the screen";
        return "";
      case 'm':
        return Sgr(p);
      default:
        return std::string("unknown sequence ") + final;
    }
  }

  std::string Sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if ((v == 38 || v == 48) && depth_ == ColourDepth::Direct && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? fg_ : bg_) = static_cast<TermColour>((p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4]);
        k += 4;
      } else if ((v == 38 || v == 48) && depth_ == ColourDepth::Palette256 && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? fg_ : bg_) = static_cast<TermColour>(p[k + 2]);
        k += 2;
      } else if (depth_ == ColourDepth::Ansi16 && v >= 30 && v <= 37) {
        fg_ = static_cast<TermColour>(v - 30);
      } else if (depth_ == ColourDepth::Ansi16 && v >= 90 && v <= 97) {
        fg_ = static_cast<TermColour>(v - 90 + 8);
      } else if (depth_ == ColourDepth::Ansi16 && v >= 40 && v <= 47) {
        bg_ = static_cast<TermColour>(v - 40);
      } else if (depth_ == ColourDepth::Ansi16 && v >= 100 && v <= 107) {
        bg_ = static_cast<TermColour>(v - 100 + 8);
      } else {
        return "colour sequence not of this depth";
      }
    }
    return "";
  }

  int cols_, rows_;
  ColourDepth depth_;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0;
  TermColour fg_ = 0xDEAD, bg_ = 0xDEAD;
};

// A few colours of the depth, so that neighbours often share one.
TermColour Colour(ColourDepth depth, int k) {
  switch (depth) {
    case ColourDepth::Direct: return static_cast<TermColour>(0x102030 * (k + 1) & 0xFFFFFF);
    case ColourDepth::Palette256: return static_cast<TermColour>(16 + 37 * k % 240);
    default: return static_cast<TermColour>(k % 16);
  }
}

struct Screen {
  int cols, rows;
  std::vector<TermCell> cells;
};

// A frame of pixel pairs, characters and blanks in `colours` colours; `change` of the cells
// differ from `before` (all when there is none).
Screen RandomFrame(std::mt19937& rng, ColourDepth depth, int cols, int rows, int colours, const Screen* before,
                   double change) {
  Screen s{cols, rows, before ? before->cells : std::vector<TermCell>(static_cast<std::size_t>(cols * rows))};
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> pick(0, colours - 1);
  const char32_t glyphs[] = {U'A', U'z', U'\u2591', U'\u263A', U'\u00C7'};
  for (TermCell& c : s.cells) {
    if (before && unit(rng) >= change) continue;
    const double kind = unit(rng);
    if (kind < 0.6) {
      c = {kPixelPair, Colour(depth, pick(rng)), Colour(depth, pick(rng))};
    } else if (kind < 0.8) {
      c.glyph = glyphs[pick(rng) % 5];
      c.fg = Colour(depth, pick(rng));
      c.bg = Colour(depth, pick(rng));
    } else {
      c.glyph = U' ';
      c.bg = c.fg = Colour(depth, pick(rng));
    }
  }
  return s;
}

::testing::AssertionResult ModelShows(const TerminalModel& t, const Screen& s) {
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.cols; ++c) {
      if (!t.Shows(r, c, s.cells[r * s.cols + c])) {
        return ::testing::AssertionFailure() << "cell " << c << "," << r << " differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class EncoderAtDepth : public ::testing::TestWithParam<ColourDepth> {};

// Frames that change everything, much or a little, with the cursor hidden or shown anywhere
// (the last column included), after resets too: the model always ends up showing them.
TEST_P(EncoderAtDepth, TerminalShowsEveryFrame) {
  const ColourDepth depth = GetParam();
  std::mt19937 rng(1234);
  for (const auto& [cols, rows] : {std::pair{7, 3}, std::pair{40, 12}, std::pair{80, 25}}) {
    FrameEncoder encoder(depth);
    encoder.Reset(cols, rows);
    TerminalModel model(cols, rows, depth);
    Screen frame = RandomFrame(rng, depth, cols, rows, 4, nullptr, 1);
    for (int n = 0; n < 60; ++n) {
      if (n > 0) {
        const double change = n % 3 == 0 ? 1.0 : n % 3 == 1 ? 0.3 : 0.02;
        frame = RandomFrame(rng, depth, cols, rows, n % 2 ? 3 : 12, &frame, change);
      }
      if (n == 30) {
        encoder.Reset(cols, rows);
        model = TerminalModel(cols, rows, depth);
      }
      CursorShape cursor;
      cursor.visible = n % 4 != 0;
      cursor.row = static_cast<int>(rng() % rows);
      cursor.col = n % 5 == 0 ? cols - 1 : static_cast<int>(rng() % cols);
      cursor.block = n % 2 == 0;
      std::string out;
      encoder.Encode(frame.cells, cursor, out);
      if (out.empty()) continue;
      SCOPED_TRACE("frame " + std::to_string(n) + " at " + std::to_string(cols) + "x" + std::to_string(rows));
      ASSERT_EQ(model.Run(out), "");
      ASSERT_TRUE(ModelShows(model, frame));
      ASSERT_EQ(model.cursorVisible, cursor.visible);
      if (cursor.visible) {
        EXPECT_EQ(model.row(), cursor.row);
        EXPECT_EQ(model.col(), cursor.col);
        EXPECT_EQ(model.cursorStyle, cursor.block ? 2 : 4);
      }
    }
  }
}

TEST_P(EncoderAtDepth, UnchangedFrameSendsNothing) {
  const ColourDepth depth = GetParam();
  std::mt19937 rng(7);
  FrameEncoder encoder(depth);
  encoder.Reset(80, 25);
  const Screen frame = RandomFrame(rng, depth, 80, 25, 8, nullptr, 1);
  CursorShape cursor{true, 3, 4, false};
  std::string out;
  encoder.Encode(frame.cells, cursor, out);
  EXPECT_FALSE(out.empty());
  out.clear();
  encoder.Encode(frame.cells, cursor, out);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Depths, EncoderAtDepth,
                         ::testing::Values(ColourDepth::Direct, ColourDepth::Palette256, ColourDepth::Ansi16),
                         [](const auto& info) {
                           return std::string(info.param == ColourDepth::Direct       ? "Direct"
                                              : info.param == ColourDepth::Palette256 ? "Palette256"
                                                                                      : "Ansi16");
                         });

// A screen of one colour with a few cells changed: the bytes of each small change, exactly.
struct SmallChangeCase {
  const char* name;
  std::vector<std::pair<int, TermCell>> changes;  // cell index, new cell
  std::string bytes;                              // between the synchronized-output brackets
};
void PrintTo(const SmallChangeCase& c, std::ostream* os) { *os << c.name; }

class SmallChange : public ::testing::TestWithParam<SmallChangeCase> {};

TEST_P(SmallChange, SendsOnlyIt) {
  const SmallChangeCase& c = GetParam();
  const TermCell black{kPixelPair, 0, 0};
  std::vector<TermCell> cells(80 * 25, black);
  FrameEncoder encoder(ColourDepth::Direct);
  encoder.Reset(80, 25);
  std::string out;
  encoder.Encode(cells, CursorShape{}, out);
  for (const auto& [at, cell] : c.changes) cells[static_cast<std::size_t>(at)] = cell;
  out.clear();
  encoder.Encode(cells, CursorShape{}, out);
  EXPECT_EQ(out, "\x1b[?2026h" + c.bytes + "\x1b[?2026l");
}

constexpr TermColour kRed = 0xAA0000, kGrey = 0x555555;
INSTANTIATE_TEST_SUITE_P(
    Table, SmallChange,
    ::testing::Values(
        // From where the full frame left the cursor (waiting to wrap at the end): an absolute move.
        SmallChangeCase{"OneCell", {{5 * 80 + 10, {kPixelPair, kRed, kRed}}}, "\x1b[6;11H\x1b[48;2;170;0;0m "},
        SmallChangeCase{"UpperHalf", {{0, {kPixelPair, kRed, 0}}}, "\x1b[H\x1b[38;2;170;0;0m\xe2\x96\x80"},
        // The second cell's colours are the first's the other way round: a lower half, no
        // colour sent.
        SmallChangeCase{"LowerHalfKeepsColours",
                        {{0, {kPixelPair, kRed, 0}}, {1, {kPixelPair, 0, kRed}}},
                        "\x1b[H\x1b[38;2;170;0;0m\xe2\x96\x80\xe2\x96\x84"},
        // One unchanged black cell between two changes: drawn again (one byte) instead of moved over.
        SmallChangeCase{"GapRewritten",
                        {{2, {kPixelPair, kRed, 0}}, {4, {kPixelPair, kRed, 0}}},
                        "\x1b[;3H\x1b[38;2;170;0;0m\xe2\x96\x80 \xe2\x96\x80"},
        // Twenty unchanged cells: moved over.
        SmallChangeCase{"GapSkipped",
                        {{2, {kPixelPair, kRed, 0}}, {23, {kPixelPair, kRed, 0}}},
                        "\x1b[;3H\x1b[38;2;170;0;0m\xe2\x96\x80\x1b[20C\xe2\x96\x80"},
        // The start of the next row: a carriage return and a line feed.
        SmallChangeCase{"NextRow",
                        {{80 + 40, {kPixelPair, kGrey, kGrey}}, {160, {kPixelPair, kGrey, kGrey}}},
                        "\x1b[2;41H\x1b[48;2;85;85;85m \r\n "},
        // A character on a black blank: its colours, then the character.
        SmallChangeCase{"Character", {{81, {U'A', kGrey, 0}}}, "\x1b[2;2H\x1b[38;2;85;85;85mA"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
