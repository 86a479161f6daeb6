// The adapter's picture for a front-end that shows it at every retrace but should not pay for
// a fresh rendering when nothing changed (an idle menu): a picture is rendered only when the
// adapter's registers, memory, DAC or latched display start differ from those of the pictures
// already made, or when the frame's blink phases (cursor, blinking characters) call for one not
// made yet. The adapter's registers, DAC and display start are compared with a copy of them;
// its memory with a copy too, but only after something may have written to it (the adapter
// counts writable accesses): the check is exact, and an idle screen costs a few hundred bytes
// compared per retrace.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vga/adapter.h"
#include "platform/vga/render.h"

namespace platform {

class FrameSource {
 public:
  using PicturePtr = std::shared_ptr<const vga::Picture>;

  // The picture the adapter shows in refresh `frame`, compact (as vga::RenderCompact draws
  // it: the window scales it anyway). The same pointer comes back as long as the picture stays
  // the same.
  PicturePtr Picture(const vga::Adapter& a, std::uint64_t frame);

  // How many pictures were rendered so far.
  std::uint64_t Renders() const { return renders_; }

 private:
  bool SameLook(const vga::Adapter& a);
  void TakeLook(const vga::Adapter& a);
  std::shared_ptr<vga::Picture> FreePicture();

  // What the pictures in byPhase_ were made of.
  bool haveLook_ = false;
  std::uint8_t miscOutput_ = 0, attrIndex_ = 0, pelMask_ = 0;
  std::uint16_t latchedStart_ = 0;
  std::array<std::uint8_t, vga::kSeqRegs> seq_{};
  std::array<std::uint8_t, vga::kGcRegs> gc_{};
  std::array<std::uint8_t, vga::kCrtcRegs> crtc_{};
  std::array<std::uint8_t, vga::kAttrRegs> attr_{};
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::vector<std::uint8_t> planes_;
  std::uint64_t memoryWrites_ = 0;  // the adapter's count when planes_ was last found equal
  // By blink phase: bit 0 the cursor shown, bit 1 blinking characters in their foreground.
  std::array<PicturePtr, 4> byPhase_;
  std::vector<std::shared_ptr<vga::Picture>> pool_;
  std::uint64_t renders_ = 0;
};

}  // namespace platform
