// The XBin reader and writer of the screen art: the bytes written, a round trip, and the
// files the reader refuses, each with the reason it gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/xbin.h"

namespace {

// Builds a 3x2 image whose 12 cell bytes are character/attribute pairs, row by row, and whose 4096
// font bytes are i * 7, wrapping modulo 256 (byte 5 is 35).
xbin::Image Sample() {
  xbin::Image im;
  im.width = 3;
  im.height = 2;
  for (std::size_t i = 0; i < im.font.size(); ++i) im.font[i] = static_cast<std::uint8_t>(i * 7);
  im.cells = {'a', 0x07, 0xDB, 0x4C, ' ', 0x70, 0xB1, 0x08, 'z', 0x0F, 0xFE, 0x05};
  im.sauce = {"a title", "an author", "A GROUP", "19960704"};
  return im;
}

// 4096 is 256 glyphs of 16 rows, matching the height byte 16 checked below; 12 is 3 * 2 cells of
// two bytes each.
constexpr std::size_t kDataSize = 11 + 4096 + 12;  // header, font, 3x2 cells

// The top byte is widened to 32 bits before the shift by 24, so the shift cannot overflow a signed
// int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The encoded layout is the data, one 0x1A byte, then the 128-byte SAUCE record. Its text fields
// sit at offsets 7, 42, 62 and 82 of the record, space-padded to 35, 20 and 20 bytes, and the
// 8-byte date is unpadded.
TEST(XBinWrite, HeaderFontCellsThenEofAndSauce) {
  const auto b = xbin::Encode(Sample());
  ASSERT_EQ(b.size(), kDataSize + 1 + 128);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "XBIN");
  EXPECT_EQ(b[4], 0x1A);
  EXPECT_EQ(b[5] | (b[6] << 8), 3);
  EXPECT_EQ(b[7] | (b[8] << 8), 2);
  EXPECT_EQ(b[9], 16);
  EXPECT_EQ(b[10], 0x02 | 0x08);  // font, non-blink; no palette, not compressed
  EXPECT_EQ(b[11 + 5], static_cast<std::uint8_t>(5 * 7));
  EXPECT_EQ(b[11 + 4096], 'a');
  EXPECT_EQ(b[kDataSize - 1], 0x05);
  EXPECT_EQ(b[kDataSize], 0x1A);
  const std::size_t s = kDataSize + 1;
  EXPECT_EQ(std::string(b.begin() + s, b.begin() + s + 7), "SAUCE00");
  EXPECT_EQ(std::string(b.begin() + s + 7, b.begin() + s + 42), "a title" + std::string(28, ' '));
  EXPECT_EQ(std::string(b.begin() + s + 42, b.begin() + s + 62), "an author" + std::string(11, ' '));
  EXPECT_EQ(std::string(b.begin() + s + 62, b.begin() + s + 82), "A GROUP" + std::string(13, ' '));
  EXPECT_EQ(std::string(b.begin() + s + 82, b.begin() + s + 90), "19960704");
  // The recorded size counts only the data, leaving out the 0x1A byte and the record itself.
  EXPECT_EQ(Le32(b, s + 90), kDataSize);
  EXPECT_EQ(b[s + 94], 6);   // data type XBin
  EXPECT_EQ(b[s + 95], 0);   // file type
  EXPECT_EQ(b[s + 96], 3);   // TInfo1 width
  EXPECT_EQ(b[s + 98], 2);   // TInfo2 height
  for (std::size_t i = s + 100; i < s + 128; ++i) EXPECT_EQ(b[i], 0) << "byte " << i - s << " of the record";
}

// Char and Attr index cells row-major. Char(2, 1) is cell 1 * 3 + 2 = 5, whose character byte is
// at offset 10, 0xFE. Attr(1, 0) is cell 1, whose attribute byte is at offset 3, 0x4C.
TEST(XBinRead, RoundTripKeepsEverything) {
  const xbin::Image in = Sample();
  const xbin::Image out = xbin::Decode(xbin::Encode(in));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_TRUE(out.hasFont);
  EXPECT_TRUE(out.nonBlink);
  EXPECT_EQ(out.font, in.font);
  EXPECT_EQ(out.cells, in.cells);
  ASSERT_TRUE(out.hasSauce);
  EXPECT_EQ(out.sauce.title, "a title");
  EXPECT_EQ(out.sauce.author, "an author");
  EXPECT_EQ(out.sauce.group, "A GROUP");
  EXPECT_EQ(out.sauce.date, "19960704");
  EXPECT_EQ(out.Char(2, 1), 0xFE);
  EXPECT_EQ(out.Attr(1, 0), 0x4C);
}

// Each case changes a valid encoded file in one way and names a fragment the decoder's error
// message must contain.
struct BadFile {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  const char* reason;  // part of the message
};
// Lets gtest print a parameter by its name rather than as raw bytes of its std::function.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class XBinRefuses : public ::testing::TestWithParam<BadFile> {};

// Decode must throw xbin::Error; returning normally fails the test. An exception of any other type
// escapes the catch and fails the test too.
TEST_P(XBinRefuses, WithItsReason) {
  auto bytes = xbin::Encode(Sample());
  GetParam().spoil(bytes);
  try {
    xbin::Decode(bytes);
    FAIL() << "accepted";
  } catch (const xbin::Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

// The record begins after the data and the single 0x1A byte.
const std::size_t kSauce = kDataSize + 1;

// EmptyPicture and HeightTooLargeForTheCells change the SAUCE width or height along with the
// header, so the two still agree and the named check is the one that fails. The two resize cases
// cut off the record: one also drops the last cell byte, the other keeps only the 0x1A byte.
INSTANTIATE_TEST_SUITE_P(
    Table, XBinRefuses,
    ::testing::Values(
        BadFile{"Empty", [](auto& b) { b.clear(); }, "not an XBin file"},
        BadFile{"WrongMagic", [](auto& b) { b[3] = 'X'; }, "not an XBin file"},
        BadFile{"Compressed", [](auto& b) { b[10] |= 0x04; }, "compressed"},
        BadFile{"FiveHundredTwelveChars", [](auto& b) { b[10] |= 0x10; }, "512"},
        BadFile{"FontEightLinesHigh", [](auto& b) { b[9] = 8; }, "8 lines high"},
        BadFile{"EmptyPicture", [](auto& b) { b[5] = b[6] = 0; b[kSauce + 96] = 0; }, "empty picture"},
        BadFile{"HeightTooLargeForTheCells", [](auto& b) { b[7] = 3; b[kSauce + 98] = 3; }, "needs"},
        BadFile{"CellMissingWithoutSauce", [](auto& b) { b.resize(kDataSize - 1); }, "needs"},
        BadFile{"ExtraByteWithoutSauce", [](auto& b) { b.resize(kDataSize + 1); }, "needs"},
        BadFile{"PaletteFlagWithoutPalette", [](auto& b) { b[10] |= 0x01; }, "needs"},
        BadFile{"SauceFileSizeWrong", [](auto& b) { b[kSauce + 90] ^= 1; }, "SAUCE file size"},
        BadFile{"SauceNotXBin", [](auto& b) { b[kSauce + 94] = 1; }, "data type"},
        BadFile{"SauceVersion", [](auto& b) { b[kSauce + 6] = '1'; }, "version"},
        BadFile{"SauceWidthDisagrees", [](auto& b) { b[kSauce + 96] = 4; }, "SAUCE says"},
        BadFile{"SauceCommentsMissing", [](auto& b) { b[kSauce + 104] = 1; }, "COMNT"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The same scheme as BadFile, but the change is made to an Image before encoding.
struct BadImage {
  const char* name;
  std::function<void(xbin::Image&)> spoil;
  const char* reason;
};
void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

class XBinWriteRefuses : public ::testing::TestWithParam<BadImage> {};

TEST_P(XBinWriteRefuses, WithItsReason) {
  xbin::Image im = Sample();
  GetParam().spoil(im);
  try {
    xbin::Encode(im);
    FAIL() << "written";
  } catch (const xbin::Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

// The title and author limits of 35 and 20 are the record field widths checked above. The date
// must be eight digits with a real month, so both a dashed form and month 13 are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, XBinWriteRefuses,
    ::testing::Values(BadImage{"CellsShort", [](auto& im) { im.cells.pop_back(); }, "needs"},
                      BadImage{"ZeroWidth", [](auto& im) { im.width = 0; }, "1..65535"},
                      BadImage{"TitleTooLong", [](auto& im) { im.sauce.title = std::string(36, 't'); }, "longer than 35"},
                      BadImage{"AuthorTooLong", [](auto& im) { im.sauce.author = std::string(21, 'a'); }, "longer than 20"},
                      BadImage{"ControlInGroup", [](auto& im) { im.sauce.group = "a\tb"; }, "control character"},
                      BadImage{"DateNotDigits", [](auto& im) { im.sauce.date = "1996-7-4"; }, "CCYYMMDD"},
                      BadImage{"DateMonth13", [](auto& im) { im.sauce.date = "19961304"; }, "CCYYMMDD"}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

}  // namespace
