// Looks after appform's XBin screens once an artist has edited them:
//   screen_art check MENU.xb ARTIST.xb CODER.xb FINAL.xb
//       every rule the program relies on (the build's converter applies the same ones)
//   screen_art info FILE.xb...
//       size, flags and SAUCE fields
//   screen_art embed-font TYPEFACE.txt|--rom-only FILE.xb...
//       replaces the embedded font with the ROM font and the typeface at codes 32..127 (or the
//       ROM font alone), keeping cells and SAUCE; a typeface that does not compile stops it
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/screen_font.h"
#include "tools/typeface.h"
#include "tools/screen_rules.h"
#include "tools/xbin.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: screen_art check MENU.xb ARTIST.xb CODER.xb FINAL.xb\n"
               "       screen_art info FILE.xb...\n"
               "       screen_art embed-font TYPEFACE.txt|--rom-only FILE.xb...\n");
  return 2;
}

screen_rules::Art ArtOf(const xbin::Image& image) { return {image.width, image.height, image.cells.data()}; }

int Check(char** files) {
  using screen_rules::Screen;
  constexpr Screen kScreens[4] = {Screen::Menu, Screen::Artist, Screen::Coder, Screen::Final};
  std::vector<xbin::Image> images;
  int problems = 0;
  for (int i = 0; i < 4; ++i) {
    images.push_back(xbin::ReadFile(files[i]));
    for (const auto& p : screen_rules::CheckScreen(kScreens[i], ArtOf(images[i]))) {
      std::printf("%s: %s\n", files[i], p.c_str());
      ++problems;
    }
  }
  if (problems == 0) {
    for (const auto& p : screen_rules::CheckFormPair(ArtOf(images[1]), ArtOf(images[2]))) {
      std::printf("%s, %s: %s\n", files[1], files[2], p.c_str());
      ++problems;
    }
  }
  if (problems == 0) std::printf("all four screens keep the rules\n");
  return problems == 0 ? 0 : 1;
}

int Info(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    const xbin::Image im = xbin::ReadFile(files[i]);
    std::printf("%s: %dx%d, font %s, %s\n", files[i], im.width, im.height, im.hasFont ? "embedded" : "none",
                im.nonBlink ? "non-blink" : "blink");
    if (im.hasSauce) {
      std::printf("  title \"%s\", author \"%s\", group \"%s\", date %s\n", im.sauce.title.c_str(),
                  im.sauce.author.c_str(), im.sauce.group.c_str(), im.sauce.date.c_str());
    } else {
      std::printf("  no SAUCE record\n");
    }
  }
  return 0;
}

int EmbedFont(const std::string& typeface, int count, char** files) {
  screen_font::Font font;
  if (typeface == "--rom-only") {
    std::string note;
    font = screen_font::ScreenFont("", note);
  } else {
    std::string error;
    if (!typeface::CompileTypeface(typeface, error)) {
      std::fprintf(stderr, "screen_art: %s\n", error.c_str());
      return 1;
    }
    std::string note;
    font = screen_font::ScreenFont(typeface, note);
  }
  for (int i = 0; i < count; ++i) {
    xbin::Image im = xbin::ReadFile(files[i]);
    im.font = font;
    im.hasFont = true;
    xbin::WriteFile(files[i], im);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view mode = argv[1];
  try {
    if (mode == "check" && argc == 6) return Check(argv + 2);
    if (mode == "info" && argc >= 3) return Info(argc - 2, argv + 2);
    if (mode == "embed-font" && argc >= 4) return EmbedFont(argv[2], argc - 3, argv + 3);
  } catch (const xbin::Error& e) {
    std::fprintf(stderr, "screen_art: %s\n", e.what());
    return 1;
  }
  return Usage();
}
