// Draws appform's four screens and writes them as XBin files (the sources the build reads):
//   make_screens OUTDIR [TYPEFACE.txt]
// writes OUTDIR/menu.xb, artist.xb, coder.xb and final.xb with the ROM font and, when the
// typeface source is given and compiles, the program's typeface at codes 32..127.
//
// The art is drawn here in code, partly by hand-placed cells and partly from shapes (letters,
// spheres, rings) shaded through fixed ramps of block and shade characters, so that it can be
// regenerated and refined. Every screen is checked against the rules the program relies on
// before anything is written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/screen_canvas.h"
#include "tools/screen_font.h"
#include "tools/screen_rules.h"
#include "tools/xbin.h"

namespace {

using namespace art;
using screen_rules::Screen;

// ---- Who made it ---------------------------------------------------------------------------

constexpr const char* kGroup = "VELKOR";
constexpr const char* kDate = "20261212";
constexpr const char* kMenuArtist = "ossery";
constexpr const char* kFormArtist = "drevik";
constexpr const char* kFinalArtist = "mothlyn";

// ---- Ramps, dark to light ------------------------------------------------------------------

// Black through dark grey and light grey to white.
const Ramp kGrey{
    {{' ', 0x00}, {kLight, 0x08}, {kMedium, 0x08}, {kDark, 0x08}, {kFull, 0x08}, {kDark, 0x78}, {kMedium, 0x78},
     {kLight, 0x78}, {' ', 0x70}, {kLight, 0x7F}, {kMedium, 0x7F}, {kDark, 0x7F}, {kFull, 0x0F}},
    {0, 0, 8, 8, 8, 8, 7, 7, 7, 7, 15, 15, 15}};

// Red from black through light red to white.
const Ramp kRed{{{' ', 0x00}, {kLight, 0x04}, {kMedium, 0x04}, {kDark, 0x04}, {' ', 0x40}, {kLight, 0x4C},
                 {kMedium, 0x4C}, {kDark, 0x4C}, {kFull, 0x0C}, {kMedium, 0x4F}, {kDark, 0x4F}, {kFull, 0x0F}},
                {0, 0, 4, 4, 4, 4, 12, 12, 12, 12, 15, 15}};
// Raspberry, the intro logo's colour: dark magenta through crimson to pink.
const Ramp kRaspberry{{{kMedium, 0x05}, {kDark, 0x05}, {kMedium, 0x45}, {kLight, 0x4D}, {kMedium, 0x4D}, {kDark, 0x5C}},
                      {5, 5, 5, 4, 5, 12}};

// Raspberry for a lit body: black through dark magenta and crimson to pink and white.
const Ramp kRaspberryOrb{{{' ', 0x00}, {kLight, 0x05}, {kMedium, 0x05}, {kDark, 0x05}, {' ', 0x50}, {kLight, 0x5D},
                          {kMedium, 0x5D}, {kDark, 0x5D}, {kFull, 0x0D}, {kDark, 0x7D}, {kFull, 0x0F}},
                         {0, 0, 5, 5, 5, 5, 13, 13, 13, 13, 15}};

// ---- The logo's letters, 16 pixels (8 rows) high; Taller and Shorter give 20 and 14 -------------

const Bitmap& Letter(char c) {
  static const Bitmap v = Bitmap::FromRows({
      "###.....###", "###.....###", "###.....###", "###.....###",
      ".###...###.", ".###...###.", ".###...###.", "..###.###..",
      "..###.###..", "..###.###..", "...#####...", "...#####...",
      "...#####...", "....###....", "....###....", "....###....",
  });
  static const Bitmap e = Bitmap::FromRows({
      ".######", "#######", "###....", "###....",
      "###....", "###....", "######.", "######.",
      "######.", "###....", "###....", "###....",
      "###....", "###....", "#######", ".######",
  });
  static const Bitmap l = Bitmap::FromRows({
      "###...", "###...", "###...", "###...",
      "###...", "###...", "###...", "###...",
      "###...", "###...", "###...", "###...",
      "###...", "###...", "######", ".#####",
  });
  static const Bitmap k = Bitmap::FromRows({
      "###..###", "###..###", "###.###.", "###.###.",
      "######..", "######..", "#####...", "#####...",
      "######..", "######..", "###.###.", "###.###.",
      "###..###", "###..###", "###..###", "###..###",
  });
  static const Bitmap o = Bitmap::FromRows({
      ".#######.", "#########", "###...###", "###...###",
      "###...###", "###...###", "###...###", "###...###",
      "###...###", "###...###", "###...###", "###...###",
      "###...###", "###...###", "#########", ".#######.",
  });
  static const Bitmap r = Bitmap::FromRows({
      "#######.", "########", "###..###", "###..###",
      "###..###", "###..###", "########", "#######.",
      "######..", "###.###.", "###.###.", "###..###",
      "###..###", "###..###", "###..###", "###..###",
  });
  switch (c) {
    case 'V': return v;
    case 'E': return e;
    case 'L': return l;
    case 'K': return k;
    case 'O': return o;
    default: return r;
  }
}

// The letters four pixels taller: rows 2, 5, 10 and 13 (inside straight stretches or steps
// of every letter) drawn twice.
Bitmap Taller(const Bitmap& b) {
  Bitmap out = Bitmap::Blank(b.width, b.height + 4);
  for (int y = 0, oy = 0; y < b.height; ++y) {
    const int times = (y == 2 || y == 5 || y == 10 || y == 13) ? 2 : 1;
    for (int t = 0; t < times; ++t, ++oy) {
      for (int x = 0; x < b.width; ++x) out.Set(x, oy, b.Get(x, y));
    }
  }
  return out;
}

// ---- Shapes ---------------------------------------------------------------------------------

// The logo's look: the paint of the face at pixel (x, y) of a word h pixels high, and of the
// drop shadow beside pixel row y.
struct LogoStyle {
  std::function<Paint(int x, int y, int h)> face;
  std::function<Paint(int y, int h)> shadow;
};

// The horizon of the title logo, in sixteenths of its height from the top: below E's middle
// bar, so that the bar is chrome from end to end.
constexpr int kHorizon = 10;

// Chrome above the horizon, white down to light grey; raspberry below it, crimson at the
// horizon and pink towards the foot (both kept clear of the dark end of their ramps, so that
// the bars and arms that cross the horizon stay legible); a dark grey shadow beside the chrome and a magenta one beside the
// raspberry.
const LogoStyle kChromeStyle{
    [](int, int y, int h) {
      static const float kChrome[10] = {12, 11.7f, 11.4f, 11, 10.6f, 10.2f, 9.8f, 9.4f, 9, 8.6f};
      static const float kBelow[6] = {2, 3, 4, 5, 5, 4};
      const int band = y * 16 / h;
      return band < kHorizon ? Paint::Of(kGrey, kChrome[band]) : Paint::Of(kRaspberry, kBelow[band - kHorizon]);
    },
    [](int y, int h) { return Paint::Of(y * 16 < kHorizon * h ? 8 : 5); }};

// The logo: its face, a drop shadow one pixel down and to the right, and below it a
// reflection in every other pixel row, as in the intro.
void DrawLogo(Pixels& px, const Bitmap& word, int x0, int y0, const LogoStyle& style, int reflectionRows = 0) {
  const int h = word.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < word.width; ++x) {
      if (word.Get(x, y)) px.Set(x0 + x + 1, y0 + y + 1, style.shadow(y, h));
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < word.width; ++x) {
      if (word.Get(x, y)) px.Set(x0 + x, y0 + y, style.face(x, y, h));
    }
  }
  for (int k = 0; k < reflectionRows; ++k) {
    const int ry = y0 + h + 2 + 2 * k;
    const int sy = h - 1 - 2 * k;
    for (int x = 0; x < word.width; ++x) {
      if (!word.Get(x, sy)) continue;
      const int colour = k < 2 ? 5 : (k < 3 ? 4 : 8);
      px.Set(x0 + x, ry, Paint::Of(colour));
    }
  }
}

// The letters two pixels shorter: one row out of each long straight stretch.
Bitmap Shorter(const Bitmap& b) {
  Bitmap out = Bitmap::Blank(b.width, b.height - 2);
  for (int y = 0, oy = 0; y < b.height; ++y) {
    if (y == 3 || y == 11) continue;
    for (int x = 0; x < b.width; ++x) out.Set(x, oy, b.Get(x, y));
    ++oy;
  }
  return out;
}

// A ringed orb centred on pixel (cx, cy), radius r pixels, lit from the upper left. Pixels
// are 9 dots wide and 8 high, so x distances are scaled by 9/8. The ring lies in a plane
// seen at a slant: radii `inner`..`outer` (pixels) squashed vertically by `squash` and
// tilted by `tilt` pixels per pixel; the orb hides its far half.
struct Orb {
  float cx, cy, r;
  float inner, outer, squash, tilt;  // outer 0: no ring
  float bands = 0;                    // strength of the cloud bands, in ramp steps
};

void DrawOrb(Pixels& px, const Orb& o, const Ramp& body = kRed) {
  const float lx = -0.5f, ly = -0.55f, lz = 0.67f;
  // ring: which half (-1 none, 0 behind, 1 in front) and its paint
  auto ring = [&](int x, int y, Paint& paint) {
    if (o.outer <= 0) return -1;
    const float u = (x - o.cx) * 9.0f / 8.0f;
    const float v = ((y - o.cy) - o.tilt * u) / o.squash;
    const float rr = std::sqrt(u * u + v * v);
    if (rr < o.inner || rr > o.outer) return -1;
    const float across = (rr - o.inner) / (o.outer - o.inner);  // 0 inner edge .. 1 outer
    const float side = u / o.outer;                               // -1 left .. 1 right
    // lit from the left; the outer rim a shade darker
    const float tone = 10.0f - 4.5f * (side + 1.0f) / 2.0f - (across > 0.8f ? 1.5f : 0.0f);
    paint = Paint::Of(kGrey, tone);
    return v >= 0 ? 1 : 0;
  };
  for (int y = 0; y < px.Height(); ++y) {
    for (int x = 0; x < px.Width(); ++x) {
      Paint rp;
      const int half = ring(x, y, rp);
      if (half == 0) px.Set(x, y, rp);
      const float dx = (x + 0.5f - o.cx) * 9.0f / 8.0f, dy = y + 0.5f - o.cy;
      const float d2 = dx * dx + dy * dy;
      if (d2 <= o.r * o.r) {
        const float nz = std::sqrt(std::max(0.0f, o.r * o.r - d2)) / o.r;
        const float nx = dx / o.r, ny = dy / o.r;
        const float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
        const float glint = std::pow(std::max(0.0f, nx * -0.42f + ny * -0.5f + nz * 0.76f), 60.0f);
        const float top = static_cast<float>(body.Size() - 1);
        // faint cloud bands along the latitudes; the body goes up to the ramp's fourth step
        // from the top, only the glint further
        const float bands = o.bands * std::sin((ny - 0.12f * nx) * 11.0f);
        float tone = std::min(top - 3.0f, 0.8f + lambert * (top - 3.0f) + bands * lambert);
        if (glint > 0.5f) tone = top - 2.0f;
        px.Set(x, y, Paint::Of(body, tone));
      }
      if (half == 1) px.Set(x, y, rp);
    }
  }
}

// Faint stars on the black, kept off the cells in `keepOff`.
void DrawStars(Canvas& c, std::uint32_t seed, int count, const std::function<bool(int, int)>& keepOff) {
  Random rnd(seed);
  for (int placed = 0, tries = 0; placed < count && tries < 1000; ++tries) {
    const int col = 1 + rnd.Below(c.Width()), row = 1 + rnd.Below(c.Height());
    if (keepOff(col, row) || c.At(col, row) != Cell{' ', 0x07}) continue;
    const int kind = rnd.Below(10);
    if (kind < 6) {
      c.Put(col, row, '.', 0x08);
    } else if (kind < 9) {
      c.Put(col, row, '.', 0x07);
    } else {
      c.Put(col, row, '+', 0x08);
    }
    ++placed;
  }
}

// ---- The screens ----------------------------------------------------------------------------

// A red tag carrying white words on row `row` from column `col`, half a row of red above
// and below them, and a dark grey shadow half a row down and one column right.
void DrawTag(Canvas& c, int col, int row, std::string_view words) {
  const int w = static_cast<int>(words.size()) + 2;
  Pixels px(c.Width(), c.Height());
  // pixel x is column x + 1; row r holds pixel rows 2r - 2 (top) and 2r - 1 (bottom)
  const int x1 = col - 1, x2 = col + w - 2, y1 = 2 * row - 3, y2 = 2 * row;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) px.Set(x + 1, y + 1, Paint::Of(8));
  }
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) px.Set(x, y, Paint::Of(4));
  }
  px.DrawOnto(c, 1, 1);
  c.Text(col, row, " ", 0x4F);
  c.Text(col + 1, row, words, 0x4F);
  c.Text(col + w - 1, row, " ", 0x4F);
}

// A four-pointed glint centred on pixel (x, y): white, fading through grey.
void DrawGlint(Pixels& px, int x, int y) {
  static const int kFade[4] = {15, 15, 7, 8};
  for (int d = 3; d >= 0; --d) {
    px.Set(x - d, y, Paint::Of(kFade[d]));
    px.Set(x + d, y, Paint::Of(kFade[d]));
    if (d < 3) {
      px.Set(x, y - d, Paint::Of(kFade[d + 1]));
      px.Set(x, y + d, Paint::Of(kFade[d + 1]));
    }
  }
}

Canvas MenuScreen() {
  Canvas c(76, 20, {' ', 0x07});
  Pixels px(76, 20);
  std::vector<Bitmap> letters;
  for (char ch : std::string("VELKOR")) letters.push_back(Taller(Letter(ch)));
  // the open right sides of E and L leave room enough for narrower gaps after them; with
  // them the logo and its shadow keep to columns 3..60
  DrawLogo(px, Join(letters, {2, 1, 1, 2, 2}), 2, 2, kChromeStyle, 3);
  DrawGlint(px, 16, 2);
  DrawGlint(px, 56, 2);
  // a small ringed orb under the logo, in the raspberry of its lower half
  DrawOrb(px, {31, 34, 5, 6.5f, 11, 0.28f, -0.05f, 0.8f}, kRaspberryOrb);
  px.DrawOnto(c, 1, 1);
  // the drawing is blocks and shades only, in columns 3..60; right of it only the three menu texts
  for (int i = 0; i < 3; ++i) c.Text(62, 11 + i, screen_rules::kMenuItems[i], 0x08);
  return c;
}

// The form's banner: a light grey plate over rows 1..9, lighter along its top and darker along
// its foot, with a white top edge, a dark grey lower edge and a rivet in each corner.
void DrawPlate(Canvas& c) {
  const int w = c.Width();
  c.Fill(1, 1, w, 8, {' ', 0x70});
  for (int col = 1; col <= w; ++col) {
    c.Put(col, 1, kUpper, 0x7F);
    c.Put(col, 2, kLight, 0x7F);
    c.Put(col, 8, kLight, 0x78);
    c.Put(col, 9, kUpper, 0x08);
  }
  for (int col : {2, w - 1}) {
    for (int row : {2, 8}) c.Put(col, row, kSquare, 0x78);
  }
}

// Inks on the grey plate: one colour in four densities, so every cell keeps the grey
// background.
const Ramp kInkRed{{{kLight, 0x74}, {kMedium, 0x74}, {kDark, 0x74}, {kFull, 0x74}}, {4, 4, 4, 4}};
const Ramp kInkGrey{{{kLight, 0x78}, {kMedium, 0x78}, {kDark, 0x78}, {kFull, 0x78}}, {7, 8, 8, 8}};

// The logo on the plate: solid red ink with a light red top edge, a shadow of dark grey ink.
const LogoStyle kPlateStyle{[](int, int y, int) { return y == 0 ? Paint::Of(12) : Paint::Of(kInkRed, 3); },
                            [](int, int) { return Paint::Of(kInkGrey, 2); }};

Canvas FormScreen(bool artist) {
  Canvas c(78, 22, {' ', 0x07});
  DrawPlate(c);
  Pixels px(78, 22);
  std::vector<Bitmap> letters;
  for (char ch : std::string("VELKOR")) letters.push_back(Shorter(Letter(ch)));
  DrawLogo(px, Join(letters, 2), 3, 2, kPlateStyle);
  DrawOrb(px, {16, 33, 10, 13, 17.5f, 0.3f, -0.12f, 1.2f});
  px.DrawOnto(c, 1, 1);
  DrawTag(c, 65, 5, "application");
  c.Text(24, 22, "drv", 0x08);
  DrawStars(c, 9, 14, [](int col, int row) { return row < 10 || col > 30 || (row == 22 && col >= 23); });
  for (const auto& l : screen_rules::kLabels) {
    const std::string_view text = artist ? l.artist : l.coder;
    const auto attrs = screen_rules::LabelAttrs(text);
    const int first = screen_rules::kLabelEndColumn - static_cast<int>(text.size()) + 1;
    for (std::size_t i = 0; i < text.size(); ++i) c.Put(first + static_cast<int>(i), l.row, static_cast<std::uint8_t>(text[i]), attrs[i]);
  }
  return c;
}

// A grey frame in the style of the form's plate around the black box of columns
// col1..col2, rows row1..row2 (the frame itself lies outside the box).
void DrawFrame(Canvas& c, int col1, int row1, int col2, int row2) {
  for (int col = col1 - 2; col <= col2 + 2; ++col) {
    c.Put(col, row1 - 1, kUpper, 0x7F);
    c.Put(col, row2 + 1, kLower, 0x78);
  }
  for (int row = row1; row <= row2; ++row) {
    c.Put(col1 - 2, row, kLeft, 0x7F);
    c.Put(col1 - 1, row, ' ', 0x70);
    c.Put(col2 + 1, row, ' ', 0x70);
    c.Put(col2 + 2, row, kRight, 0x78);
  }
  for (int col : {col1 - 1, col2 + 1}) {
    c.Put(col, row1, kSquare, 0x78);
    c.Put(col, row2, kSquare, 0x78);
  }
}

Canvas FinalScreen() {
  Canvas c(79, 24, {' ', 0x07});
  Pixels px(79, 24);
  DrawOrb(px, {34, 30, 12, 16, 27, 0.28f, -0.1f, 1.2f});
  DrawOrb(px, {70, 25, 3.5f, 0, 0, 1, 0}, kGrey);
  px.DrawOnto(c, 1, 1);
  DrawFrame(c, 19, 2, 60, 4);
  const std::string_view notice[3] = {"now upload yer .app to nullmarsh (whq)", "or ashen quay and wait for our call",
                                      "art by ossery, drevik and mothlyn"};
  for (int i = 0; i < 3; ++i) {
    const int len = static_cast<int>(notice[i].size());
    c.Text(20 + (40 - len + 1) / 2, 2 + i, notice[i], 0x07);
  }
  DrawTag(c, 5, 22, "thanks for applying");
  c.Text(69, 17, "moth!", 0x08);
  DrawStars(c, 5, 40, [](int col, int row) {
    return row == 21 || (row >= 16 && row <= 18 && col >= 66) || (row <= 6 && col >= 15 && col <= 64);
  });
  return c;
}

// ---- Output ---------------------------------------------------------------------------------

struct Output {
  Screen screen;
  const char* file;
  const char* title;
  const char* author;
  Canvas canvas;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_screens OUTDIR [TYPEFACE.txt]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string note;
  const screen_font::Font font = screen_font::ScreenFont(argc == 3 ? argv[2] : "", note);
  if (!note.empty()) std::fprintf(stderr, "make_screens: %s\n", note.c_str());

  std::vector<Output> outputs;
  outputs.push_back({Screen::Menu, "menu.xb", "appform: title and menu", kMenuArtist, MenuScreen()});
  outputs.push_back({Screen::Artist, "artist.xb", "appform: artist's application", kFormArtist, FormScreen(true)});
  outputs.push_back({Screen::Coder, "coder.xb", "appform: coder's application", kFormArtist, FormScreen(false)});
  outputs.push_back({Screen::Final, "final.xb", "appform: upload and thanks", kFinalArtist, FinalScreen()});

  bool ok = true;
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const auto& o : outputs) {
    bytes.push_back(o.canvas.Bytes());
    const screen_rules::Art a{o.canvas.Width(), o.canvas.Height(), bytes.back().data()};
    for (const auto& p : screen_rules::CheckScreen(o.screen, a)) {
      std::fprintf(stderr, "make_screens: %s: %s\n", o.file, p.c_str());
      ok = false;
    }
  }
  for (const auto& p : screen_rules::CheckFormPair({78, 22, bytes[1].data()}, {78, 22, bytes[2].data()})) {
    std::fprintf(stderr, "make_screens: artist.xb, coder.xb: %s\n", p.c_str());
    ok = false;
  }
  if (!ok) return 1;

  for (std::size_t i = 0; i < outputs.size(); ++i) {
    xbin::Image im;
    im.width = outputs[i].canvas.Width();
    im.height = outputs[i].canvas.Height();
    im.font = font;
    im.cells = bytes[i];
    im.sauce = {outputs[i].title, outputs[i].author, kGroup, kDate};
    try {
      xbin::WriteFile(dir + "/" + outputs[i].file, im);
    } catch (const xbin::Error& e) {
      std::fprintf(stderr, "make_screens: %s\n", e.what());
      return 1;
    }
  }
  return 0;
}
