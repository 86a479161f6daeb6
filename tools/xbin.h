// XBin text-art files with a SAUCE record: the form our screen art is kept in, so that it opens
// in the text-art editors and viewers artists already use.
//
// File layout, all numbers little-endian:
//   "XBIN" 0x1A, width (16 bits), height (16 bits), font height (8 bits, always 16 here),
//   flags (8 bits: bit 0 palette, bit 1 font, bit 2 compression, bit 3 non-blink,
//   bit 4 512 characters);
//   the 48-byte palette when bit 0 is set (read and kept aside, never written);
//   the 256 x 16-byte font when bit 1 is set;
//   width x height cells of character, attribute, rows from the top.
//   Then 0x1A and the 128-byte SAUCE record: "SAUCE" "00", title (35 bytes), author (20),
//   group (20), date "CCYYMMDD" (8), file size (32 bits: the bytes before the 0x1A), data type
//   (6 = XBin), file type (0), TInfo1 (width), TInfo2 (height), TInfo3, TInfo4 (0), comment
//   lines (0), TFlags (0), TInfoS (22 zero bytes). Text fields are padded with blanks.
//
// Written files are uncompressed, carry the font, no palette, and have the non-blink flag set:
// attribute bit 7 never blinks. The reader refuses compressed data and 512-character fonts,
// and checks every size against the header; it fails with a message naming what is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xbin {

inline constexpr int kFontHeight = 16;
inline constexpr std::size_t kFontBytes = 256 * kFontHeight;
inline constexpr std::size_t kHeaderBytes = 11;
inline constexpr std::size_t kSauceBytes = 128;

inline constexpr std::uint8_t kFlagPalette = 0x01;
inline constexpr std::uint8_t kFlagFont = 0x02;
inline constexpr std::uint8_t kFlagCompressed = 0x04;
inline constexpr std::uint8_t kFlagNonBlink = 0x08;
inline constexpr std::uint8_t kFlag512 = 0x10;

inline constexpr std::uint8_t kSauceDataTypeXBin = 6;

// The descriptive SAUCE fields; the reader gives them back with the padding blanks removed.
struct Sauce {
  std::string title;   // at most 35 characters
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // "CCYYMMDD"
};

struct Image {
  int width = 0;
  int height = 0;
  bool nonBlink = true;
  bool hasFont = true;
  std::array<std::uint8_t, kFontBytes> font{};
  std::vector<std::uint8_t> cells;  // width x height x (character, attribute)
  bool hasSauce = false;
  Sauce sauce;

  std::uint8_t Char(int col, int row) const { return cells[(static_cast<std::size_t>(row) * width + col) * 2]; }
  std::uint8_t Attr(int col, int row) const { return cells[(static_cast<std::size_t>(row) * width + col) * 2 + 1]; }
};

// Every failure of the reader and writer; what() names the problem.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's bytes: header, font, cells, and the SAUCE record (written always). Throws Error
// when the image cannot be written as described above (sizes, field lengths, date form).
std::vector<std::uint8_t> Encode(const Image& image);
// Throws Error on anything it does not accept.
Image Decode(const std::vector<std::uint8_t>& bytes);

// File helpers: the path is added to the message of any Error they throw.
Image ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Image& image);

}  // namespace xbin
