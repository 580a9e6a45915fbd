/*
 * Chooses between a settings file beside the executable and the user's own, and readies the
 * latter. A non-empty seedFrom marks the second case; without it seedSettings and
 * prepareSettingsFolder return at once.
 */
#include "settings/settings_location.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <cstdio>
#else
#include <unistd.h>
#endif

#include "files/system_files.h"
#include "settings/window_settings.h"

namespace vorlamm {

namespace fs = std::filesystem;

SettingsLocation settingsLocationFor(const std::string& executablePath, bool folderWritable,
                                     const std::string& userFile) {
  const std::string besideExecutable = settingsPathFor(executablePath);
  if (folderWritable) return {besideExecutable, ""};
  return {userFile, besideExecutable};
}

bool canCreateFilesIn(const std::string& folder) {
#ifdef _WIN32
  // Folder attributes do not tell whether the ACLs allow writing: try it.
  const fs::path probe = filesystemPath(folder) / ".vorlamm-write-probe";
  // With "x" the open fails if the name exists, so the removal below deletes only a file made
  // here.
  std::FILE* file = _wfopen(probe.c_str(), L"wx");
  if (file == nullptr) return false;
  std::fclose(file);
  std::error_code error;
  fs::remove(probe, error);
  return true;
#else
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
#endif
}

void seedSettings(const SettingsLocation& location) {
  if (location.seedFrom.empty()) return;
  std::error_code error;
  const fs::path file = filesystemPath(location.file);
  // A file already there wins, so seeding never overwrites settings saved since.
  if (fs::exists(file, error) || !fs::is_regular_file(filesystemPath(location.seedFrom), error)) return;
  fs::create_directories(file.parent_path(), error);
  fs::copy_file(filesystemPath(location.seedFrom), file, error);
}

void prepareSettingsFolder(const SettingsLocation& location) {
  if (location.seedFrom.empty()) return;
  std::error_code error;
  // A save creates its temporary file in this folder and makes no folders itself, so the folder
  // must exist first.
  fs::create_directories(filesystemPath(location.file).parent_path(), error);
}

}  // namespace vorlamm
