#pragma once
// Where the window keeps its settings. A portable copy, whose folder can be written,
// keeps them beside the executable; an installed copy, whose folder cannot be written
// (/usr/bin, a Windows program folder), keeps them in the user's own configuration
// folder, seeded once from a file beside the executable when one is there.

#include <string>

namespace vorlamm {

struct SettingsLocation {
  std::string file;      // read at start, written at close
  std::string seedFrom;  // for an installed copy: the file beside the executable
};

// Returns the settings location of an executable: beside it (the executable's path with
// ".ini") when `folderWritable`, otherwise `userFile`, seeded from the file beside it.
SettingsLocation settingsLocationFor(const std::string& executablePath, bool folderWritable,
                                     const std::string& userFile);

// Returns whether new files can be created in `folder`.
bool canCreateFilesIn(const std::string& folder);

// Copies the seed to the settings file when the settings file does not exist yet and the
// seed does, creating the settings file's folder. Does nothing for a portable copy. A
// seed that cannot be copied leaves the first-start values: nothing is lost by that.
void seedSettings(const SettingsLocation& location);

// Creates the folder of the settings file when it is missing, so that the first save of
// an installed copy can create the file. Failures show up when the file is written.
void prepareSettingsFolder(const SettingsLocation& location);

}  // namespace vorlamm
