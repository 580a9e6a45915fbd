#pragma once
// The window's fields and working folder as the settings file stores them, and their
// load and save. Knows nothing of Qt.

#include <string>

#include "base/window_fields.h"

namespace vorlamm {

// The eight values of the settings file: the working folder, the six field texts and
// the output style (the Debug box is not stored).
struct WindowSettings {
  std::string Dir;
  WindowFields fields;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Returns the settings file's path: the executable's path with its extension replaced by
// ".ini", or ".ini" appended when it has none.
std::string settingsPathFor(const std::string& executablePath);

// Reads the eight keys in order; an absent file, section or key gives the value of
// `defaults`, a key present with an empty value gives "". A file type that is no 32-bit
// integer gives `defaults.fields.outStyle` (0 for the window); the result is clamped to -1..1.
WindowSettings loadSettings(const std::string& path, const WindowSettings& defaults);

// Writes the eight keys in order, each replacing its value through a temporary file and a
// rename; throws SettingsWriteError at the first key that cannot
// be written, the keys before it staying written. `path` should be a full path: the
// message names it as given.
void saveSettings(const std::string& path, const WindowSettings& values);

}  // namespace vorlamm
