/*
 * Builds, tidies and tests paths through std::filesystem while callers keep passing plain strings.
 */
#include "spectra/spectrum_paths.h"

#include <system_error>

#include "files/system_files.h"

namespace vorlamm {

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path normalFolderPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(filesystemPath(path), error);
  // On failure the path is tidied as given, so the result may stay relative.
  if (error) folder = filesystemPath(path);
  folder = folder.lexically_normal();
  // A trailing separator leaves an empty filename: "/data/7/" becomes "/data/7", while the root
  // "/" has no relative part and stays whole.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

std::string joinedPath(const std::string& folder, std::string_view name) {
  return utf8Path(filesystemPath(folder) / filesystemPath(std::string(name)));
}

bool isFolderPath(const std::string& path) noexcept {
  try {
    std::error_code error;
    // With an error_code, a missing path gives false instead of an exception.
    return std::filesystem::is_directory(filesystemPath(path), error);
  } catch (...) {
    return false;  // a path whose text cannot be converted
  }
}

bool isRegularFilePath(const std::string& path) noexcept {
  try {
    std::error_code error;
    return std::filesystem::is_regular_file(filesystemPath(path), error);
  } catch (...) {
    return false;
  }
}

}  // namespace vorlamm
