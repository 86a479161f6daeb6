// Screenshots and recordings the user asks for while a program runs: files in the capture
// folder (VGA_CAPTURE_DIR, else the current folder) named after the program and numbered,
// appform-0001.png, appform-0002.png, ... Each name is taken by creating the file exclusively
// (never through a link), so that a capture never overwrites a file, whoever made it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/frontends/headless/recorder.h"
#include "platform/vga/render.h"

namespace platform {

class CaptureFolder {
 public:
  CaptureFolder(std::string dir, std::string stem) : dir_(std::move(dir)), stem_(std::move(stem)) {}

  // Creates the first free STEM-NNNN.`ending` (at least four digits) as an empty file and
  // returns its path; empty, with the reason in `error`, when none can be created.
  std::string Reserve(const std::string& ending, std::string& error);

 private:
  std::string dir_, stem_;
  std::map<std::string, unsigned> next_;  // by ending: the first number not known to be taken
};

// Writes `picture` (at the adapter's own resolution) as PNG under the next free name. Returns
// the path, or empty with the reason in `error` (no file is left behind then).
std::string SaveScreenshot(CaptureFolder& folder, const vga::Picture& picture, std::string& error);

// VGA_RECORD_FORMAT's value: "apng" or "mp4"; empty for anything else.
std::optional<RecordFormat> ParseRecordingFormat(std::string_view value);

// A recording of every retrace's picture from its start to its stop, with the recorder of
// vgarun --record: an animated PNG (STEM-NNNN.apng), or an MP4 video through ffmpeg.
class Recording {
 public:
  // Starts recording under the next free name; false with the reason in `error` (ffmpeg
  // missing for MP4, the folder not writable).
  bool Start(CaptureFolder& folder, RecordFormat format, std::string& error);
  bool Active() const { return recorder_ != nullptr; }
  const std::string& Path() const { return path_; }
  // The picture on screen at the retrace that just began.
  void AddFrame(const vga::Picture& picture);
  // Completes the file; false with the reason in `error` when it failed (the file is then
  // removed).
  bool Stop(std::string& error);

 private:
  std::unique_ptr<Recorder> recorder_;
  std::string path_;
  vga::Picture expanded_;  // a compact picture at the adapter's resolution
};

}  // namespace platform
