#pragma once
// The text of an INI (profile) file, read and edited in memory the way the Windows
// profile functions do it, so that files written by either side read the same on the
// other. IniFile does the file work around these functions.
//
// Layout: a section begins with a line "[name]"; each key is a line "name=value". Section
// and key names match without regard to ASCII letter case. Blanks (space, tab) around a
// key name are ignored; those around a value are trimmed on reading, and a value wrapped
// in matching double or single quotes loses them. Lines starting with ";" are comments.
// Lines before the first section, lines without "=", comments, unknown sections and keys
// are kept as they stand on every write. The file is UTF-8 without a byte-order mark;
// LF and CR LF line ends are read, CR LF is written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlamm {

// The longest value a read returns, in characters; longer values are cut.
inline constexpr std::size_t kIniValueMaxChars = 2047;

// Returns the value of `key` in `section` of the file's bytes, trimmed, unquoted and cut
// to kIniValueMaxChars characters, or nothing when the section or the key is absent. A key
// present with an empty value gives "".
std::optional<std::string> findIniValue(std::string_view bytes, std::string_view section,
                                        std::string_view key);

// Returns whether `key` in `section` can hold `value`: neither name is empty, none of the
// three holds a line break, the section name no "]" and the key name no "=".
bool isStorableIniEntry(std::string_view section, std::string_view key, std::string_view value);

// Returns the file's bytes with `key` in `section` set to `value`: the key replaced where
// it stands, or added after the last key of its section, or, with its section, at the end
// of the file. Every other line is kept; lines end in CR LF. Needs a storable entry.
std::string withIniValue(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace vorlamm
