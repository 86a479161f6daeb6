// Build tool: converts the intro's artwork, a 640x400 8-bit indexed PNG, into the four
// picture bands (100 rows each) and the 256-entry 6-bit palette that the intro carries.
//   intro_art_to_cpp ARTWORK.png OUT.cpp
// Fails loudly on any other size or pixel format, and on palette colours that are not 6-bit
// DAC values widened to 8 bits as (v << 2) | (v >> 4).
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "intro_art_to_cpp: %s: %s\n", path, what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: intro_art_to_cpp ARTWORK.png OUT.cpp\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) return Fail("cannot open", argv[1]);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return Fail("not a readable PNG", argv[1]);
  png_init_io(png, in);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != 640 || png_get_image_height(png, info) != 400) {
    return Fail("the artwork must be 640x400", argv[1]);
  }
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    return Fail("the artwork must be 8-bit indexed colour", argv[1]);
  }
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  unsigned char palette[768] = {};
  for (int i = 0; i < entries; ++i) {
    const png_byte c[3] = {plte[i].red, plte[i].green, plte[i].blue};
    for (int k = 0; k < 3; ++k) {
      const int v6 = c[k] >> 2;
      if (((v6 << 2) | (v6 >> 4)) != c[k]) return Fail("a palette colour is not a widened 6-bit DAC value", argv[1]);
      palette[i * 3 + k] = static_cast<unsigned char>(v6);
    }
  }
  std::vector<png_byte> pixels(640 * 400);
  for (int y = 0; y < 400; ++y) png_read_row(png, pixels.data() + y * 640, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  for (png_byte p : pixels) {
    if (p >= entries) return Fail("a pixel uses an index beyond the palette", argv[1]);
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) return Fail("cannot write", argv[2]);
  // The bands go out as string literals, which compilers read far faster than a list of
  // 256,000 numbers, and are copied into the tables at start-up.
  auto literal = [out](const unsigned char* bytes, int count) {
    std::fputc('"', out);
    for (int i = 0; i < count; ++i) {
      const unsigned char b = bytes[i];
      if (i > 0 && i % 64 == 0) std::fputs("\"\n\"", out);
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
        std::fputc(b, out);
      } else {
        std::fprintf(out, "\\%03o", b);
      }
    }
    std::fputc('"', out);
  };
  std::fprintf(out, "// Generated from %s by intro_art_to_cpp. Do not edit.\n", argv[1]);
  std::fprintf(out, "#include <cstring>\n\n#include \"intro/canvas.h\"\n\nnamespace {\n");
  std::fprintf(out, "const char kPalette[] =\n");
  literal(palette, 768);
  std::fprintf(out, ";\n");
  for (int band = 0; band < 4; ++band) {
    std::fprintf(out, "const char kBand%d[] =\n", band);
    literal(pixels.data() + band * 64000, 64000);
    std::fprintf(out, ";\n");
  }
  std::fprintf(out, "}  // namespace\n\n");
  std::fprintf(out,
               "const Palette256 PicturePalette = [] {\n  Palette256 p;\n  std::memcpy(p.data(), kPalette, p.size());\n"
               "  return p;\n}();\n\n");
  std::fprintf(out,
               "const std::array<PictureBand, 4> PictureBands = [] {\n  std::array<PictureBand, 4> b;\n"
               "  const char* src[4] = {kBand0, kBand1, kBand2, kBand3};\n"
               "  for (int k = 0; k < 4; ++k) std::memcpy(b[k].data(), src[k], b[k].size());\n  return b;\n}();\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
