/*
 * Encodes a picture as PNG bytes in memory with libpng, then hands them to WriteOutputFile, so a
 * file appears only when complete. libpng passes its output to AppendToString, which grows the
 * caller's string; any libpng error jumps back to the setjmp, which frees the structures and
 * reports failure.
 */
#include "platform/frontends/headless/png_writer.h"

#include <png.h>

#include <vector>

#include "platform/frontends/headless/display_ratio.h"
#include "platform/frontends/headless/output_file.h"

namespace platform {

namespace {

// libpng's write callback: the io pointer is the string given to png_set_write_fn, so each block
// is appended to it.
void AppendToString(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

}  // namespace

bool EncodePng(const vga::Picture& picture, std::string& out, std::string& error) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp returns nonzero when a later libpng call fails and jumps back here, so one cleanup
  // serves both failed creation and failed encoding.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "PNG encoding failed";
    return false;
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The pixels' shape, so that viewers show the picture at 4:3 as the monitor did: pixels per
  // unit across and down (unit unknown) are the inverse of the pixel's width and height.
  const PixelAspect aspect = DisplayAspect(picture.width, picture.height);
  png_set_pHYs(png, info, aspect.height, aspect.width, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Pixels hold red, green and blue in bits 16-23, 8-15 and 0-7; the top byte is dropped.
      const std::uint32_t p = picture.At(x, y);
      row[x * 3 + 0] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, const vga::Picture& picture, std::string& error) {
  std::string png;
  if (!EncodePng(picture, png, error)) {
    // For example "PNG encoding failed for shot.png".
    error += " for " + path;
    return false;
  }
  return WriteOutputFile(path, png, error);
}

}  // namespace platform
