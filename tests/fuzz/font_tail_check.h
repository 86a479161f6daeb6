// LoadTailFont under arbitrary program files; shared by the libFuzzer target and the seeded
// random test.
//
// A file of fewer than 104 whole records of 16 bytes stops the program with runtime error 100
// and changes no glyph. Any other file installs the 96 glyphs that end its block, the 1664
// bytes ending at the last multiple of 16: the header records into TailFont slots 24..31, the
// glyphs into slots 32..127 and into font memory at code x 32, nothing else of plane 2 and
// nothing of the other planes; the adapter is left with colour text addressing at B800 and
// interrupts on. Then RestoreFont brings plane 2 back as it was.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "appform/font.h"
#include "platform/api.h"
#include "platform/machine.h"
#include "patterned_planes.h"

namespace font_tail_check {

inline constexpr std::size_t kBlock = 1664;

class StdoutHost : public platform::Host {
 public:
  platform::KeyWait OnKeyWait(platform::Machine&) override { throw platform::ProgramExit{-2}; }
  void OnStdout(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// One scratch file per process, removed at exit.
class ScratchFile {
 public:
  ScratchFile()
      : path_(std::filesystem::temp_directory_path() / ("font-tail-fuzz-" + std::to_string(::getpid()) + ".bin")) {}
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::filesystem::path& Write(const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path_;
  }

 private:
  std::filesystem::path path_;
};

inline std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 73 + (i >> 8) * 41 + 3); }

inline std::string Check(const std::vector<std::uint8_t>& file) {
  static ScratchFile scratch;
  const std::string path = scratch.Write(file).string();

  platform::Machine machine;
  StdoutHost host;
  static const std::vector<std::uint8_t> kFill = fuzz_support::PatternedPlanes(Pattern);
  machine.adapter.planes = kFill;
  const std::vector<std::uint8_t>& before = kFill;
  for (std::size_t s = 0; s < TailFont.size(); ++s) {
    for (std::size_t i = 0; i < 16; ++i) TailFont[s][i] = Pattern(s * 16 + i + 99);
  }
  const auto tailBefore = TailFont;

  const platform::Program program{"font tail", [] {
                                     SaveFont();
                                     LoadTailFont();
                                   },
                                   path};
  const int code = platform::RunProgram(machine, host, program, platform::TimeMode::Virtual).code;
  const std::size_t size = file.size();
  const std::uint8_t* plane2 = machine.adapter.Plane(2);

  if (size < kBlock) {
    std::string fault;
    if (code != 100) fault = "a file of " + std::to_string(size) + " bytes ended with code " + std::to_string(code);
    else if (host.text.rfind("Runtime error 100 at ", 0) != 0) fault = "no runtime error message: " + host.text;
    else if (TailFont != tailBefore) fault = "TailFont changed although the file was too short";
    else if (!std::equal(plane2, plane2 + 2 * vga::kPlaneSize, before.begin() + 2 * vga::kPlaneSize)) {
      fault = "planes 2 or 3 changed although the file was too short";
    }
    return fault;
  }

  if (code != 0) return "a file of " + std::to_string(size) + " bytes ended with code " + std::to_string(code);
  if (!host.text.empty()) return "standard output: " + host.text;
  const std::size_t start = size / 16 * 16 - kBlock;
  for (std::size_t s = 0; s < TailFont.size(); ++s) {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint8_t want = s >= 24 && s <= 127 ? file[start + (s - 24) * 16 + i] : tailBefore[s][i];
      if (TailFont[s][i] != want) return "TailFont slot " + std::to_string(s) + " byte " + std::to_string(i) + " is wrong";
    }
  }
  // Video memory as it must be: as before, but for bytes 0..15 of slots 32..127 in plane 2.
  std::vector<std::uint8_t> want = before;
  for (std::size_t slot = 32; slot <= 127; ++slot) {
    for (std::size_t line = 0; line < 16; ++line) {
      want[2 * vga::kPlaneSize + slot * 32 + line] = file[start + 128 + (slot - 32) * 16 + line];
    }
  }
  if (machine.adapter.planes != want) {
    const std::size_t at =
        static_cast<std::size_t>(std::mismatch(want.begin(), want.end(), machine.adapter.planes.begin()).first - want.begin());
    return "plane " + std::to_string(at / vga::kPlaneSize) + " offset " + std::to_string(at % vga::kPlaneSize) + " is " +
           std::to_string(machine.adapter.planes[at]) + " instead of " + std::to_string(want[at]);
  }
  const auto& seq = machine.adapter.seq.reg;
  const auto& gc = machine.adapter.gc.reg;
  if (seq[2] != 0x03 || seq[4] != 0x03 || gc[4] != 0x00 || gc[5] != 0x10 || gc[6] != 0x0E) {
    return "the adapter is not left in colour text addressing";
  }
  if (!machine.interruptsEnabled) return "interrupts left off";

  platform::RunProgram(machine, host, {"restore", [] { RestoreFont(); }, path}, platform::TimeMode::Virtual);
  if (!std::equal(plane2, plane2 + vga::kPlaneSize, before.begin() + 2 * vga::kPlaneSize)) {
    return "RestoreFont did not bring font memory back";
  }
  return {};
}

// The libFuzzer input: two bytes give the file's length (0..4095) and the rest its contents,
// repeated as far as needed and mixed with the position so that no two records are alike.
inline std::string Check(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return {};
  const std::size_t length = (data[0] | static_cast<std::size_t>(data[1]) << 8) % 4096;
  std::vector<std::uint8_t> file(length);
  for (std::size_t k = 0; k < length; ++k) {
    const std::uint8_t b = size > 2 ? data[2 + k % (size - 2)] : 0;
    file[k] = static_cast<std::uint8_t>(b ^ (k * 131) ^ (k >> 8));
  }
  return Check(file);
}

}  // namespace font_tail_check
