// Build tool: compiles the program's typeface from its text source into the 1664-byte font
// block that appform carries at the end of its program file, or appends a block to a program.
//   font_tail compile TYPEFACE.txt BLOCK.bin
//   font_tail append PROGRAM BLOCK.bin     pads PROGRAM with zero bytes to a multiple of 16,
//                                          then appends the block
//
// Source: see tools/typeface.h.
//
// Block: 128 header bytes (0x00, 0x01, then 16, 32 and 96 as 16-bit little-endian numbers:
// glyph height, first code, glyph count; then zeros), then 96 glyphs of 16 bytes, bit 7 the
// leftmost pixel.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/typeface.h"

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "font_tail: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::vector<unsigned char> Compile(const std::string& path) {
  std::string error;
  const auto glyphs = typeface::CompileTypeface(path, error);
  if (!glyphs) Fail("typeface", error);
  std::vector<unsigned char> block(128, 0);
  block[1] = 0x01;
  block[2] = 16;
  block[4] = 32;
  block[6] = 96;
  block.insert(block.end(), glyphs->begin(), glyphs->end());
  return block;
}

void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes, const char* mode) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) Fail(path, "cannot write");
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) Fail(path, "write failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "compile") {
    const auto block = Compile(argv[2]);
    if (block.size() != 1664) Fail(argv[2], "the block is not 1664 bytes");
    WriteAll(argv[3], block, "wb");
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "append") {
    std::ifstream blockIn(argv[3], std::ios::binary);
    std::vector<unsigned char> block((std::istreambuf_iterator<char>(blockIn)), std::istreambuf_iterator<char>());
    if (block.size() != 1664) Fail(argv[3], "a font block is 1664 bytes");
    std::ifstream programIn(argv[2], std::ios::binary | std::ios::ate);
    if (!programIn) Fail(argv[2], "cannot open");
    const auto size = static_cast<long long>(programIn.tellg());
    std::vector<unsigned char> tail(static_cast<std::size_t>((16 - size % 16) % 16), 0);
    tail.insert(tail.end(), block.begin(), block.end());
    WriteAll(argv[2], tail, "ab");
    return 0;
  }
  std::fprintf(stderr, "usage: font_tail compile TYPEFACE.txt BLOCK.bin | font_tail append PROGRAM BLOCK.bin\n");
  return 2;
}
