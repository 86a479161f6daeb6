/*
 * Takes numbered capture names by creating each file exclusively, then fills them: a screenshot is
 * written once as PNG, and a recording hands every frame to a recorder until it is stopped. Both
 * bring compact pictures back to the adapter's resolution first. When starting a recording or
 * writing a screenshot fails, the reserved file is removed again.
 */
#include "platform/frontends/window/capture.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/frontends/headless/png_writer.h"

namespace platform {

namespace {
// Bounds the search in Reserve: once this many names in a row are taken, it gives up.
constexpr unsigned kMostTries = 100000;
}

std::string CaptureFolder::Reserve(const std::string& ending, std::string& error) {
  // The counter is kept per ending across calls. If stem-0001.png and stem-0002.png are taken and
  // stem-0003.png is created, it ends at 4, so the next screenshot starts its search there.
  unsigned& n = next_.try_emplace(ending, 1).first->second;
  const std::string folder = dir_.empty() ? std::string(".") : dir_;
  for (unsigned tries = 0; tries < kMostTries; ++tries, ++n) {
    char number[16];
    // %04u pads to four digits but grows past them: 7 gives 0007 and 10000 gives 10000.
    std::snprintf(number, sizeof number, "%04u", n);
    const std::string path = folder + "/" + stem_ + "-" + number + "." + ending;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      ++n;
      return path;
    }
    // A taken name is skipped, but any other failure, such as a missing or read-only folder, ends
    // the search at once.
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return {};
    }
  }
  error = "no free name for a capture in " + folder;
  return {};
}

namespace {

// The picture at the adapter's own resolution, as captures keep it (the window's pictures may
// be compact).
const vga::Picture& AtDisplaySize(const vga::Picture& p, vga::Picture& scratch) {
  // The result is either p or scratch, so it stays valid only as long as scratch does.
  if (p.dotWidth == 1 && p.lineHeight == 1) return p;
  vga::ExpandDots(p, scratch);
  return scratch;
}

}  // namespace

std::string SaveScreenshot(CaptureFolder& folder, const vga::Picture& picture, std::string& error) {
  std::string path = folder.Reserve("png", error);
  if (path.empty()) return {};
  vga::Picture scratch;
  if (!WritePng(path, AtDisplaySize(picture, scratch), error)) {
    std::remove(path.c_str());
    return {};
  }
  return path;
}

std::optional<RecordFormat> ParseRecordingFormat(std::string_view value) {
  if (value == "apng") return RecordFormat::Apng;
  if (value == "mp4") return RecordFormat::Mp4;
  return std::nullopt;
}

bool Recording::Start(CaptureFolder& folder, RecordFormat format, std::string& error) {
  if (format == RecordFormat::Mp4 && FindOnPath("ffmpeg").empty()) {
    error = "VGA_RECORD_FORMAT=mp4 needs ffmpeg, and there is none on PATH";
    return false;
  }
  std::string path = folder.Reserve(format == RecordFormat::Mp4 ? "mp4" : "apng", error);
  if (path.empty()) return false;
  // Frames at the adapter's 70.086 Hz; an MP4 gets 60 frames a second blended from them, as
  // vgarun --record makes it by default.
  recorder_ = StartRecording(path, RecordOptions{}, error);
  if (!recorder_) {
    std::remove(path.c_str());
    return false;
  }
  path_ = std::move(path);
  return true;
}

void Recording::AddFrame(const vga::Picture& picture) {
  if (recorder_) recorder_->AddFrame(AtDisplaySize(picture, expanded_));
}

bool Recording::Stop(std::string& error) {
  if (!recorder_) return true;
  const bool ok = recorder_->Finish(error);
  recorder_.reset();
  return ok;
}

}  // namespace platform
