#pragma once
// Paths for the readers that open folders (Bruker experiments): UTF-8 text in and out,
// looked at through std::filesystem so that Windows paths take the wide calls.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlamm {

// Returns the UTF-8 text of a path.
std::string utf8Path(const std::filesystem::path& path);

// Returns the folder that a path names, without a trailing separator, made absolute and
// without "." and ".." parts, so that its parent folders can be named.
std::filesystem::path normalFolderPath(const std::string& path);

// Returns `folder` joined with `name` as UTF-8 text.
std::string joinedPath(const std::string& folder, std::string_view name);

// Returns whether the path names a folder (following links); never throws.
bool isFolderPath(const std::string& path) noexcept;

// Returns whether the path names a regular file (following links); never throws.
bool isRegularFilePath(const std::string& path) noexcept;

}  // namespace vorlamm
