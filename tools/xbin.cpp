/*
 * Converts between the Image struct and the bytes of an XBin file with a trailing SAUCE record,
 * and reads or writes such files. Encode checks the sizes and the date, then emits the header, the
 * optional font, the cells, a 0x1A and a 128-byte record built from little-endian numbers and
 * blank-padded text fields. Decode works from the end of the file: when the last 128 bytes begin
 * with "SAUCE" it reads the record, strips any comment block and the 0x1A, and checks the record
 * against the header. It then checks the total size against the header's flags. ReadFile and
 * WriteFile put the path in front of any Error message.
 */
#include "tools/xbin.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace xbin {

namespace {

// The fifth byte equals kEof, the separator that Encode writes between the cells and the SAUCE
// record.
constexpr std::uint8_t kMagic[5] = {'X', 'B', 'I', 'N', 0x1A};
constexpr std::uint8_t kEof = 0x1A;
constexpr std::size_t kPaletteBytes = 48;
// Each COMNT line is this many bytes, so the comment block before the record is 5 + 64 bytes per
// announced line.
constexpr std::size_t kCommentLineBytes = 64;

[[noreturn]] void Fail(const std::string& what) { throw Error(what); }

// Writes the low byte first and silently drops bits above 16, so callers must check the range
// themselves, as Encode does for width and height.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// Pads the field to exactly size bytes so that every later record field keeps its fixed offset.
// Bytes below 32 and 127 are refused, while bytes of 128 and above pass.
void PutField(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size, const char* name) {
  if (text.size() > size) Fail(std::string("SAUCE ") + name + " \"" + text + "\" is longer than " + std::to_string(size) + " characters");
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 32 || b == 127) Fail(std::string("SAUCE ") + name + " holds a control character");
    out.push_back(b);
  }
  out.insert(out.end(), size - text.size(), ' ');
}

// The caller must make sure that at + 1 lies inside b, since there is no bounds check here.
unsigned Get16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A text field without its padding (blanks or zero bytes at the end).
std::string GetField(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
  // Copies all size bytes and then trims only trailing blanks and zero bytes, so any embedded ones
  // are kept.
  std::string s(reinterpret_cast<const char*>(b.data() + at), size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Checks only the form: eight digits, a month from 1 to 12 and a day from 1 to 31. Day 31 passes
// in any month, and the year is never checked. The digit loop keeps std::stoi from throwing.
bool ValidDate(const std::string& d) {
  if (d.size() != 8) return false;
  for (char c : d) {
    if (c < '0' || c > '9') return false;
  }
  const int month = std::stoi(d.substr(4, 2));
  const int day = std::stoi(d.substr(6, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

std::vector<std::uint8_t> Encode(const Image& image) {
  // Both sizes go into 16-bit fields, in the header and again as TInfo1 and TInfo2.
  if (image.width < 1 || image.width > 0xFFFF || image.height < 1 || image.height > 0xFFFF) {
    Fail("width and height must be 1..65535, not " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  // Two bytes per cell, so 80x25 needs 4000 bytes.
  const std::size_t cellBytes = static_cast<std::size_t>(image.width) * image.height * 2;
  if (image.cells.size() != cellBytes) {
    Fail("the image holds " + std::to_string(image.cells.size()) + " bytes of cells, " +
         std::to_string(image.width) + "x" + std::to_string(image.height) + " needs " + std::to_string(cellBytes));
  }
  if (!ValidDate(image.sauce.date)) Fail("SAUCE date \"" + image.sauce.date + "\" is not CCYYMMDD");

  std::vector<std::uint8_t> out(kMagic, kMagic + 5);
  Put16(out, static_cast<unsigned>(image.width));
  Put16(out, static_cast<unsigned>(image.height));
  // The font height is written as 16 even when no font follows.
  out.push_back(kFontHeight);
  std::uint8_t flags = 0;
  if (image.hasFont) flags |= kFlagFont;
  if (image.nonBlink) flags |= kFlagNonBlink;
  out.push_back(flags);
  // No palette is ever written, so flag bit 0 stays clear and Decode will skip nothing.
  if (image.hasFont) out.insert(out.end(), image.font.begin(), image.font.end());
  out.insert(out.end(), image.cells.begin(), image.cells.end());

  // Counts the header, font and cells but not the 0x1A, which is the same span Decode compares the
  // SAUCE file size against. For 80x25 with a font this is 11 + 4096 + 4000 = 8107.
  const auto dataSize = static_cast<std::uint32_t>(out.size());
  out.push_back(kEof);
  const std::size_t sauceAt = out.size();
  for (char c : std::string("SAUCE00")) out.push_back(static_cast<std::uint8_t>(c));
  PutField(out, image.sauce.title, 35, "title");
  PutField(out, image.sauce.author, 20, "author");
  PutField(out, image.sauce.group, 20, "group");
  PutField(out, image.sauce.date, 8, "date");
  Put32(out, dataSize);
  out.push_back(kSauceDataTypeXBin);
  out.push_back(0);  // file type
  Put16(out, static_cast<unsigned>(image.width));
  Put16(out, static_cast<unsigned>(image.height));
  Put16(out, 0);
  Put16(out, 0);
  out.push_back(0);  // comment lines
  out.push_back(0);  // TFlags
  out.insert(out.end(), 22, 0);  // TInfoS
  // 7 + 35 + 20 + 20 + 8 + 4 + 1 + 1 + 2 + 2 + 2 + 2 + 1 + 1 + 22 = 128; if a field is added or
  // resized, this check throws.
  if (out.size() - sauceAt != kSauceBytes) Fail("internal: the SAUCE record is not 128 bytes");
  return out;
}

Image Decode(const std::vector<std::uint8_t>& bytes) {
  Image image;
  // Requiring kHeaderBytes here keeps the later reads at offsets 5 to 10 in range.
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, 5) != 0) {
    Fail("not an XBin file (it does not begin with \"XBIN\" and 0x1A)");
  }

  // Where the picture's data ends: before the SAUCE record, its comment block and the 0x1A
  // that precedes them, when the file has a record.
  std::size_t dataEnd = bytes.size();
  // The record is taken only when the file can hold both a header and a record, so a short file
  // that ends in "SAUCE" is not misread.
  if (bytes.size() >= kHeaderBytes + kSauceBytes &&
      std::memcmp(bytes.data() + bytes.size() - kSauceBytes, "SAUCE", 5) == 0) {
    const std::size_t s = bytes.size() - kSauceBytes;
    if (bytes[s + 5] != '0' || bytes[s + 6] != '0') Fail("SAUCE version is not \"00\"");
    image.hasSauce = true;
    image.sauce.title = GetField(bytes, s + 7, 35);
    image.sauce.author = GetField(bytes, s + 42, 20);
    image.sauce.group = GetField(bytes, s + 62, 20);
    image.sauce.date = GetField(bytes, s + 82, 8);
    const std::uint32_t fileSize = Get32(bytes, s + 90);
    const std::uint8_t dataType = bytes[s + 94];
    const unsigned tinfo1 = Get16(bytes, s + 96);
    const unsigned tinfo2 = Get16(bytes, s + 98);
    const std::uint8_t comments = bytes[s + 104];
    // The file type, TInfo3, TInfo4 and TFlags are read from nowhere and never checked.
    if (dataType != kSauceDataTypeXBin) Fail("SAUCE data type is " + std::to_string(dataType) + ", not 6 (XBin)");
    dataEnd = s;
    if (comments > 0) {
      // For example, 2 lines give a 133-byte block that must sit directly before the record.
      const std::size_t block = 5 + kCommentLineBytes * comments;
      if (dataEnd < kHeaderBytes + block || std::memcmp(bytes.data() + dataEnd - block, "COMNT", 5) != 0) {
        Fail("SAUCE announces " + std::to_string(comments) + " comment lines but the COMNT block is missing");
      }
      dataEnd -= block;
    }
    // The 0x1A is dropped only if present, so a record without it is still accepted.
    if (dataEnd > 0 && bytes[dataEnd - 1] == kEof) --dataEnd;
    if (fileSize != dataEnd) {
      Fail("SAUCE file size is " + std::to_string(fileSize) + " but " + std::to_string(dataEnd) +
           " bytes precede the record");
    }
    const unsigned w = Get16(bytes, 5), h = Get16(bytes, 7);
    // A TInfo of zero is taken as unspecified and passes.
    if ((tinfo1 != 0 && tinfo1 != w) || (tinfo2 != 0 && tinfo2 != h)) {
      Fail("SAUCE says " + std::to_string(tinfo1) + "x" + std::to_string(tinfo2) + ", the XBin header " +
           std::to_string(w) + "x" + std::to_string(h));
    }
  }

  // Without a record, dataEnd stays at the file's size, so any trailing bytes make the size check
  // below fail.
  image.width = static_cast<int>(Get16(bytes, 5));
  image.height = static_cast<int>(Get16(bytes, 7));
  const std::uint8_t fontHeight = bytes[9];
  const std::uint8_t flags = bytes[10];
  if (image.width == 0 || image.height == 0) Fail("the header gives an empty picture");
  if (flags & kFlagCompressed) Fail("compressed XBin data is not supported; save the file uncompressed");
  if (flags & kFlag512) Fail("512-character fonts are not supported");
  if ((flags & kFlagFont) && fontHeight != kFontHeight) {
    Fail("the font is " + std::to_string(fontHeight) + " lines high; the adapter's cells are 16");
  }
  image.nonBlink = (flags & kFlagNonBlink) != 0;
  image.hasFont = (flags & kFlagFont) != 0;

  std::size_t at = kHeaderBytes;
  // For example, 80x25 with palette and font needs 11 + 48 + 4096 + 4000 = 8155 bytes.
  const std::size_t need = kHeaderBytes + ((flags & kFlagPalette) ? kPaletteBytes : 0) +
                           (image.hasFont ? kFontBytes : 0) +
                           static_cast<std::size_t>(image.width) * image.height * 2;
  if (dataEnd != need) {
    Fail(std::to_string(image.width) + "x" + std::to_string(image.height) + " with these flags needs " +
         std::to_string(need) + " bytes before the SAUCE record, the file has " + std::to_string(dataEnd));
  }
  // The palette is skipped, because Image has no field to hold it.
  if (flags & kFlagPalette) at += kPaletteBytes;
  if (image.hasFont) {
    std::memcpy(image.font.data(), bytes.data() + at, kFontBytes);
    at += kFontBytes;
  }
  // The size check above guarantees exactly width x height x 2 bytes here.
  image.cells.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd));
  return image;
}

Image ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot open");
  // Reads the whole file into memory before decoding.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return Decode(bytes);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
}

void WriteFile(const std::string& path, const Image& image) {
  std::vector<std::uint8_t> bytes;
  try {
    // Encodes before opening the file, so an image that fails its checks leaves an existing file
    // untouched.
    bytes = Encode(image);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream is checked after close so that a failed final flush is also reported.
  if (!out) throw Error(path + ": cannot write");
}

}  // namespace xbin
