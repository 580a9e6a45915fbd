#pragma once
// An INI (profile) file read and written the way the Windows profile functions do it, so
// that files written by either side read the same on the other. Knows nothing of Qt.
//
// Layout: a section begins with a line "[name]"; each key is a line "name=value". Section
// and key names match without regard to ASCII letter case. Blanks (space, tab) around a
// key name are ignored; those around a value are trimmed on reading, and a value wrapped
// in matching double or single quotes loses them. Lines starting with ";" are comments.
// Lines before the first section, lines without "=", comments, unknown sections and keys
// are kept as they stand on every write. The file is UTF-8 without a byte-order mark;
// LF and CR LF line ends are read, CR LF is written.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlamm {

// The longest value a read returns, in characters; longer values are cut.
inline constexpr std::size_t kIniValueMaxChars = 2047;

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
  // the end of the file when it is missing), and replaces the file through a temporary
  // file in the same folder and a rename. Returns false, leaving the file untouched and no
  // temporary file behind, when the file or its folder may not be written, the file
  // cannot be read, the write fails, or a name or the value holds a line break.
  [[nodiscard]] bool writeString(std::string_view section, std::string_view key, std::string_view value) const;

 private:
  std::string path_;
};

}  // namespace vorlamm
