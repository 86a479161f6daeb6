#include "platform/frontends/terminal/frame_encoder.h"

#include <limits>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr char32_t kUpperHalf = 0x2580, kLowerHalf = 0x2584, kFullBlock = 0x2588;
constexpr std::size_t kNoRewrite = std::numeric_limits<std::size_t>::max() / 4;
// A cell no frame ever asks for: what the terminal shows after a reset.
constexpr TermCell kUnknownCell{0xFFFFFFFFu, kUnknownColour, kUnknownColour};
constexpr char kBeginFrame[] = "\x1b[?2026h";
constexpr char kEndFrame[] = "\x1b[?2026l";

void AppendNumber(std::string& out, int v) { out += std::to_string(v); }

std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// "\x1b[nX", or "\x1b[X" for n = 1 (a parameter of 1 is the default).
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// Absolute: "\x1b[r;cH", the row left out when it is 1 and the column when it is 1.
std::string Absolute(int row, int col) {
  std::string s = "\x1b[";
  if (row != 0) AppendNumber(s, row + 1);
  if (col != 0) {
    s += ';';
    AppendNumber(s, col + 1);
  }
  s += 'H';
  return s;
}

void AppendHorizontal(std::string& s, int from, int to) {
  if (to > from) AppendCsi(s, to - from, 'C');
  if (to < from) {
    if (from - to == 1) {
      s += '\b';
    } else {
      AppendCsi(s, from - to, 'D');
    }
  }
}

}  // namespace

void FrameEncoder::Reset(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  shown_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), kUnknownCell);
  fg_ = bg_ = kUnknownColour;
  row_ = col_ = -1;
  cursorKnown_ = false;
  blockKnown_ = false;
}

std::size_t FrameEncoder::RewriteCost(const TermCell& c) const {
  if (c.glyph == kPixelPair) {
    if (c.fg == c.bg) return c.fg == bg_ ? 1 : c.fg == fg_ ? Utf8Length(kFullBlock) : kNoRewrite;
    return (c.fg == fg_ && c.bg == bg_) || (c.fg == bg_ && c.bg == fg_) ? Utf8Length(kUpperHalf) : kNoRewrite;
  }
  if (c.glyph == U' ') return c.bg == bg_ ? 1 : kNoRewrite;
  return c.fg == fg_ && c.bg == bg_ ? Utf8Length(c.glyph) : kNoRewrite;
}

void FrameEncoder::MoveTo(std::string& out, int row, int col) {
  if (row == row_ && col == col_) return;
  const bool known = row_ >= 0 && col_ >= 0;
  const bool waitingToWrap = known && col_ >= cols_;
  std::string best = Absolute(row, col);
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  if (known && row >= row_) {
    // A carriage return (safe where the terminal waits to wrap too), line feeds (only after it:
    // a terminal in newline mode returns the carriage on a line feed), then forward.
    std::string s = "\r";
    if (row > row_) {
      std::string down;
      AppendCsi(down, row - row_, 'B');
      if (static_cast<std::size_t>(row - row_) <= down.size()) down.assign(static_cast<std::size_t>(row - row_), '\n');
      s += down;
    }
    AppendHorizontal(s, 0, col);
    consider(std::move(s));
    if (!waitingToWrap) {
      std::string r;
      if (row > row_) AppendCsi(r, row - row_, 'B');
      AppendHorizontal(r, col_, col);
      consider(std::move(r));
      // On the same row, the unchanged cells in between drawn again, when no colour changes.
      if (row == row_ && col > col_) {
        std::size_t cost = 0;
        for (int c = col_; c < col && cost < best.size(); ++c) {
          cost += RewriteCost(shown_[static_cast<std::size_t>(row) * cols_ + c]);
        }
        if (cost < best.size()) {
          for (int c = col_; c < col; ++c) Draw(out, shown_[static_cast<std::size_t>(row) * cols_ + c]);
          return;
        }
      }
    }
  }
  out += best;
  row_ = row;
  col_ = col;
}

void FrameEncoder::Draw(std::string& out, const TermCell& c) {
  TermColour fg = kUnknownColour, bg = kUnknownColour;  // the colours to set
  char32_t glyph = c.glyph;
  if (c.glyph == kPixelPair) {
    if (c.fg == c.bg) {
      if (c.fg == bg_) {
        glyph = U' ';
      } else if (c.fg == fg_) {
        glyph = kFullBlock;
      } else {
        glyph = U' ';
        bg = c.fg;
      }
    } else {
      // The upper half in the foreground or the lower half: whichever keeps more of the
      // terminal's colours.
      const TermColour upperFg = c.fg != fg_ ? c.fg : kUnknownColour, upperBg = c.bg != bg_ ? c.bg : kUnknownColour;
      const TermColour lowerFg = c.bg != fg_ ? c.bg : kUnknownColour, lowerBg = c.fg != bg_ ? c.fg : kUnknownColour;
      if (SgrLength(depth_, lowerFg, lowerBg) < SgrLength(depth_, upperFg, upperBg)) {
        glyph = kLowerHalf;
        fg = lowerFg;
        bg = lowerBg;
      } else {
        glyph = kUpperHalf;
        fg = upperFg;
        bg = upperBg;
      }
    }
  } else if (c.glyph == U' ') {
    if (c.bg != bg_) bg = c.bg;
  } else {
    if (c.fg != fg_) fg = c.fg;
    if (c.bg != bg_) bg = c.bg;
  }
  AppendSgr(out, depth_, fg, bg);
  if (fg != kUnknownColour) fg_ = fg;
  if (bg != kUnknownColour) bg_ = bg;
  AppendUtf8(out, glyph);
  ++col_;
}

void FrameEncoder::Encode(const std::vector<TermCell>& target, const CursorShape& cursor, std::string& out) {
  const std::size_t start = out.size();
  out += kBeginFrame;
  const std::size_t body = out.size();
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * cols_ + c;
      if (target[i] == shown_[i]) continue;
      if (cursorShown_ || !cursorKnown_) {
        // Hidden while the cells are drawn, so that a terminal without synchronized output does
        // not show it running along the rows.
        out += "\x1b[?25l";
        cursorShown_ = false;
        cursorKnown_ = true;
      }
      MoveTo(out, r, c);
      Draw(out, target[i]);
      shown_[i] = target[i];
    }
  }
  if (cursor.visible && cursor.row >= 0 && cursor.row < rows_ && cursor.col >= 0 && cursor.col < cols_) {
    if (!blockKnown_ || block_ != cursor.block) {
      out += cursor.block ? "\x1b[2 q" : "\x1b[4 q";
      block_ = cursor.block;
      blockKnown_ = true;
    }
    MoveTo(out, cursor.row, cursor.col);
    if (!cursorShown_ || !cursorKnown_) out += "\x1b[?25h";
    cursorShown_ = cursorKnown_ = true;
  } else if (cursorShown_ || !cursorKnown_) {
    out += "\x1b[?25l";
    cursorShown_ = false;
    cursorKnown_ = true;
  }
  if (out.size() == body) {
    out.resize(start);
  } else {
    out += kEndFrame;
  }
}

}  // namespace platform
