#include "platform/frontends/window/frame_source.h"

#include <cstring>

namespace platform {

bool FrameSource::SameLook(const vga::Adapter& a) {
  // Registers first: a program that moves the picture changes them, and they are quick to check.
  if (!haveLook_ || a.latchedStart != latchedStart_ || a.crtc.reg != crtc_ || a.attr.reg != attr_ ||
      a.seq.reg != seq_ || a.gc.reg != gc_ || a.miscOutput != miscOutput_ || (a.attr.index & 0x20) != attrIndex_ ||
      a.dac.pelMask != pelMask_ || a.dac.entries != dac_) {
    return false;
  }
  // Memory nobody wrote to is the same; memory written to is compared (a program may write
  // what was there).
  if (a.memoryWrites == memoryWrites_) return true;
  if (a.planes.size() != planes_.size() || std::memcmp(a.planes.data(), planes_.data(), planes_.size()) != 0) {
    return false;
  }
  memoryWrites_ = a.memoryWrites;
  return true;
}

void FrameSource::TakeLook(const vga::Adapter& a) {
  // Memory nobody wrote to since the last look is still what planes_ holds (a program that
  // moves the picture changes registers only); memory written to is copied when it differs.
  const bool written = !haveLook_ || a.memoryWrites != memoryWrites_;
  haveLook_ = true;
  latchedStart_ = a.latchedStart;
  crtc_ = a.crtc.reg;
  attr_ = a.attr.reg;
  seq_ = a.seq.reg;
  gc_ = a.gc.reg;
  miscOutput_ = a.miscOutput;
  attrIndex_ = a.attr.index & 0x20;
  pelMask_ = a.dac.pelMask;
  dac_ = a.dac.entries;
  memoryWrites_ = a.memoryWrites;
  if (written && (planes_.size() != a.planes.size() ||
                  std::memcmp(a.planes.data(), planes_.data(), planes_.size()) != 0)) {
    planes_.assign(a.planes.begin(), a.planes.end());
  }
}

std::shared_ptr<vga::Picture> FrameSource::FreePicture() {
  // A picture nobody holds any more (neither this cache nor a front-end still showing it) is
  // drawn over instead of allocating another.
  for (auto& p : pool_) {
    if (p.use_count() == 1) return p;
  }
  pool_.push_back(std::make_shared<vga::Picture>());
  return pool_.back();
}

FrameSource::PicturePtr FrameSource::Picture(const vga::Adapter& a, std::uint64_t frame) {
  if (!SameLook(a)) {
    TakeLook(a);
    byPhase_ = {};
  }
  const int phase = (vga::CursorBlinkOn(frame) ? 1 : 0) | (vga::CharacterBlinkOn(frame) ? 2 : 0);
  PicturePtr& picture = byPhase_[static_cast<std::size_t>(phase)];
  if (!picture) {
    std::shared_ptr<vga::Picture> fresh = FreePicture();
    vga::RenderCompact(a, frame, *fresh);
    ++renders_;
    // Another phase may look the same (no cursor on screen, nothing blinking): that picture is
    // shared, so that a front-end sees no change.
    for (const PicturePtr& other : byPhase_) {
      if (other && other->SameShape(*fresh) && other->pixels == fresh->pixels) {
        picture = other;
        return picture;
      }
    }
    picture = fresh;
  }
  return picture;
}

}  // namespace platform
