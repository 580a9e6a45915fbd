#pragma once
// Reading a settings file whole and replacing it atomically: the platform's part of
// IniFile, one implementation per platform (ini_file_posix.cpp, ini_file_windows.cpp).

#include <functional>
#include <optional>
#include <string>

namespace vorlamm {

// Makes the new bytes of a file from its old bytes ("" when there is no file yet).
using IniEdit = std::function<std::string(const std::string& oldBytes)>;

// Returns the bytes of a regular file; nothing when it is no regular file or cannot be
// opened or read.
std::optional<std::string> readIniBytes(const std::string& path);

// Replaces the file at `path` by what `edit` makes of its bytes, through the file's one
// temporary file ".<name>.tmp" beside it, so that the file is always either the old or the
// new one in full. Returns false, leaving the file untouched and no temporary file behind,
// when the file is read-only, is no regular file, cannot be read, or the folder may not be
// written.
bool replaceIniFile(const std::string& path, const IniEdit& edit);

}  // namespace vorlamm
