// Writes the adapter's picture as an 8-bit RGB PNG, its pixel shape in pHYs (shown at 4:3).
#pragma once

#include <string>

#include "platform/vga/render.h"

namespace platform {

// The picture as the bytes of a PNG file. False (with a reason in `error`) when encoding failed.
bool EncodePng(const vga::Picture& picture, std::string& png, std::string& error);

// Writes the PNG file through WriteOutputFile (a temporary name, then a rename). Returns false
// (with a reason in `error`) when the file cannot be written.
bool WritePng(const std::string& path, const vga::Picture& picture, std::string& error);

}  // namespace platform
