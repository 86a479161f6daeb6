// The host settings of the front-ends: environment variables named VGA_..., with defaults from
// an optional file $XDG_CONFIG_HOME/appform/settings (~/.config/appform/settings when
// XDG_CONFIG_HOME is unset) of NAME=value lines. The environment wins over the file. Blank
// lines and lines starting with # are ignored; spaces around the name and the value are not
// part of them. The programs themselves take no options: this is all the configuration there is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of setting `name` (for example "VGA_FRONTEND"), or empty when it is set nowhere. An
// empty value in the environment counts as unset.
std::optional<std::string> Setting(std::string_view name);

// The settings file's path, whether or not it exists (empty when neither XDG_CONFIG_HOME nor
// HOME is set).
std::string SettingsFilePath();

// Reads one setting from the text of a settings file (exposed for tests).
std::optional<std::string> SettingFromFileText(std::string_view text, std::string_view name);

}  // namespace platform
