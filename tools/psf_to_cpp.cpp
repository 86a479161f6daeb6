// Build tool: reads an 8x16 PSF1 console font (gzip-compressed or plain) with 256 glyphs in
// code page 437 order and writes it as the C++ array of the adapter's ROM font.
//   psf_to_cpp FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf_to_cpp FONT.psf[.gz] OUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "psf_to_cpp: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char buf[4096];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(in);
  // PSF1: magic 0x36 0x04, mode byte, bytes per glyph; 256 glyphs unless mode bit 0 says 512.
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    std::fprintf(stderr, "psf_to_cpp: %s is not a PSF1 font\n", argv[1]);
    return 1;
  }
  if (data[3] != 16 || data.size() < 4 + 256 * 16) {
    std::fprintf(stderr, "psf_to_cpp: %s is not an 8x16 font of 256 glyphs\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "psf_to_cpp: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated from %s by psf_to_cpp. Do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"platform/bios_tables.h\"\n\nnamespace platform {\n\n");
  std::fprintf(out, "const std::array<std::uint8_t, 4096> kRomFont8x16 = {\n");
  for (int i = 0; i < 4096; ++i) {
    std::fprintf(out, "%s0x%02X,%s", i % 16 == 0 ? "    " : " ", data[4 + i], i % 16 == 15 ? "\n" : "");
  }
  std::fprintf(out, "};\n\n}  // namespace platform\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
