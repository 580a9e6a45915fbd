#pragma once
// The window's fields and working folder as the settings file stores them, and their
// load and save. Knows nothing of Qt.

#include <string>

namespace vorlamm {

// The eight values of the settings file, in the order they are read and written.
struct WindowSettings {
  std::string Dir;
  std::string inFile = "Spin.dat";
  std::string outFile = "Out.dat";
  std::string start = "-10.0";
  std::string last = "10.0";
  std::string rate = "564.67";
  std::string point = "1000";
  int fileType = 0;  // item index of the output style: 0, 1, or -1 for none selected

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Returns the settings file's path: the executable's path with its extension replaced by
// ".ini", or ".ini" appended when it has none.
std::string settingsPathFor(const std::string& executablePath);

// Reads the eight keys in order; an absent file, section or key gives the value of
// `defaults`, a key present with an empty value gives "". A file type that is no 32-bit
// integer gives `defaults.fileType` (0 for the window); the result is clamped to -1..1.
WindowSettings loadSettings(const std::string& path, const WindowSettings& defaults);

// Writes the eight keys in order, each replacing its value through a temporary file and a
// rename; throws SettingsWriteError "<path> に書き込めません" at the first key that cannot
// be written, the keys before it staying written. `path` should be a full path: the
// message names it as given.
void saveSettings(const std::string& path, const WindowSettings& values);

}  // namespace vorlamm
