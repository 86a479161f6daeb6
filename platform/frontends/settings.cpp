#include "platform/frontends/settings.h"

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The settings file, read once per process: settings are read at start-up, not while a
// program runs.
const std::string& FileText() {
  static const std::string text = [] {
    const std::string path = SettingsFilePath();
    if (path.empty()) return std::string();
    std::ifstream f(path);
    // A settings file is a few lines; anything past 64 KiB is not read.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string buffer(kLimit, '\0');
    f.read(buffer.data(), static_cast<std::streamsize>(kLimit));
    buffer.resize(static_cast<std::size_t>(f.gcount()));
    return buffer;
  }();
  return text;
}
}  // namespace

std::string SettingsFilePath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/appform/settings";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/appform/settings";
  return {};
}

std::optional<std::string> SettingFromFileText(std::string_view text, std::string_view name) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != name) continue;
    found = std::string(Trim(line.substr(eq + 1)));  // the last line naming it wins
  }
  if (found && found->empty()) return std::nullopt;
  return found;
}

std::optional<std::string> Setting(std::string_view name) {
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str()); v && *v) return std::string(v);
  return SettingFromFileText(FileText(), name);
}

}  // namespace platform
