#include "platform/bios_tables.h"

namespace platform {

const ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

const ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

DacTable TextModeDac() {
  DacTable t{};
  for (int i = 0; i < 64; ++i) {
    // Bits 2,1,0 give red, green, blue at 2/3; bits 5,4,3 add 1/3.
    t[i][0] = static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    t[i][1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    t[i][2] = static_cast<std::uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  return t;
}

DacTable Mode13Dac() {
  DacTable t{};
  static constexpr std::uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Each hue group walks the colour wheel in 24 steps between a low and a high level.
  static constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int i = 0; i < 16; ++i) {
    t[i] = {kCga[i][0], kCga[i][1], kCga[i][2]};
    t[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  }
  for (int group = 0; group < 9; ++group) {
    const auto& L = kLevels[group];
    // Levels of the rising and falling ramps of the wheel, as indices into L.
    for (int step = 0; step < 24; ++step) {
      int r, g, b;
      const int k = step % 4;
      switch (step / 4) {
        case 0: r = k, g = 0, b = 4; break;      // blue, red rising
        case 1: r = 4, g = 0, b = 4 - k; break;  // magenta, blue falling
        case 2: r = 4, g = k, b = 0; break;      // red, green rising
        case 3: r = 4 - k, g = 4, b = 0; break;  // yellow, red falling
        case 4: r = 0, g = 4, b = k; break;      // green, blue rising
        default: r = 0, g = 4 - k, b = 4; break; // cyan, green falling
      }
      t[32 + group * 24 + step] = {L[r], L[g], L[b]};
    }
  }
  return t;
}

}  // namespace platform
