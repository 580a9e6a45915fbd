#pragma once
// An INI (profile) file on disk, read and written the way the Windows profile functions
// do it (the layout is described in ini_text.h). Knows nothing of Qt.

#include <string>
#include <string_view>

#include "settings/ini_text.h"

namespace vorlamm {

// One INI file, named by its path. Holds nothing but the path: every read and every write
// goes to the file itself.
class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  // Returns the path the object was made for.
  const std::string& path() const noexcept { return path_; }

  // Returns the value of `key` in `section`, trimmed, unquoted and cut to
  // kIniValueMaxChars characters, or `defaultValue` when the file, the section or the key
  // is absent. A key present with an empty value gives "".
  std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

  // Sets `key` in `section` to `value` as it stands: re-reads the file, replaces the key
  // where it stands or adds it after the last key of its section (adding the section at
  // the end of the file when it is missing), and replaces the file through its one
  // temporary file ".<name>.tmp" in the same folder and a rename. A temporary file that a
  // killed save left behind is removed; one that another process is writing is waited for.
  // Returns false, leaving the file untouched and no temporary file behind, when the file
  // or its folder may not be written, the file is no regular file or cannot be read, the
  // write fails, or a name or the value holds a line break.
  [[nodiscard]] bool writeString(std::string_view section, std::string_view key,
                                 std::string_view value) const;

 private:
  std::string path_;
};

}  // namespace vorlamm
