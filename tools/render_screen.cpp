// Renders one of appform's XBin screens to PNG as the adapter shows it: an emulated machine in
// text mode 3 with the ROM font and the program's typeface in font memory, the art's cells in
// text memory from the top-left corner (every other cell blank in light grey), the cursor
// hidden, the picture taken by the adapter's own renderer.
//   render_screen IN.xb OUT.png [--typeface FILE] [--menu-highlight] [--enter-prompt]
// --typeface      the typeface source to load at codes 32..127 (skipped with a note when it
//                 is missing or does not compile)
// --menu-highlight  the first menu item highlighted, as the menu shows it when it starts
// --enter-prompt    the final screen's "- enter -" prompt at column 62 of row 21
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/frontends/headless/png_writer.h"
#include "platform/machine.h"
#include "platform/vga/render.h"
#include "tools/screen_font.h"
#include "tools/xbin.h"

namespace {

struct Overlay {
  int col, row;  // 1-based
  std::string_view text;
  std::uint8_t attr;
};

// What the program writes over its art: the highlighted first item, and the enter prompt in
// its colours.
constexpr Overlay kMenuHighlight[] = {{62, 11, "apply as artist", 0x0F}};
constexpr Overlay kEnterPrompt[] = {{62, 21, "- e", 0x08}, {65, 21, "n", 0x03}, {66, 21, "t", 0x0B},
                                    {67, 21, "e", 0x03}, {68, 21, "r -", 0x08}};

int Usage() {
  std::fprintf(stderr, "usage: render_screen IN.xb OUT.png [--typeface FILE] [--menu-highlight] [--enter-prompt]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string in = argv[1], out = argv[2];
  std::string typeface;
  std::vector<Overlay> overlays;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--typeface" && i + 1 < argc) {
      typeface = argv[++i];
    } else if (a == "--menu-highlight") {
      overlays.insert(overlays.end(), std::begin(kMenuHighlight), std::end(kMenuHighlight));
    } else if (a == "--enter-prompt") {
      overlays.insert(overlays.end(), std::begin(kEnterPrompt), std::end(kEnterPrompt));
    } else {
      return Usage();
    }
  }

  xbin::Image image;
  try {
    image = xbin::ReadFile(in);
  } catch (const xbin::Error& e) {
    std::fprintf(stderr, "render_screen: %s\n", e.what());
    return 1;
  }
  if (image.width > 80 || image.height > 25) {
    std::fprintf(stderr, "render_screen: %s: %dx%d does not fit the 80x25 screen\n", in.c_str(), image.width, image.height);
    return 1;
  }

  platform::Machine m;  // powered on in text mode 3
  vga::Adapter& a = m.adapter;
  std::string note;
  const screen_font::Font font = screen_font::ScreenFont(typeface, note);
  if (!typeface.empty() && !note.empty()) std::fprintf(stderr, "render_screen: %s\n", note.c_str());
  for (int code = 0; code < 256; ++code) {
    for (int line = 0; line < 16; ++line) a.Plane(2)[code * 32 + line] = font[code * 16 + line];
  }
  for (int k = 0; k < 80 * 25; ++k) {
    a.Plane(0)[2 * k] = ' ';
    a.Plane(1)[2 * k] = 0x07;
  }
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      const int k = row * 80 + col;
      a.Plane(0)[2 * k] = image.Char(col, row);
      a.Plane(1)[2 * k] = image.Attr(col, row);
    }
  }
  for (const Overlay& o : overlays) {
    for (std::size_t i = 0; i < o.text.size(); ++i) {
      const int k = (o.row - 1) * 80 + (o.col - 1) + static_cast<int>(i);
      a.Plane(0)[2 * k] = static_cast<std::uint8_t>(o.text[i]);
      a.Plane(1)[2 * k] = o.attr;
    }
  }
  platform::BiosSetCursorShape(m, 0x20, 0x00);  // start line bit 5: no cursor

  vga::Picture picture;
  vga::Render(a, 0, picture);
  std::string error;
  if (!platform::WritePng(out, picture, error)) {
    std::fprintf(stderr, "render_screen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
