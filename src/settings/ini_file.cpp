/*
 * Joins the in-memory INI text functions to the platform's file access, and goes to the file on
 * every call instead of caching its contents.
 */
#include "settings/ini_file.h"

#include <optional>

#include "settings/ini_file_store.h"
#include "settings/ini_text.h"

namespace vorlamm {

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const std::optional<std::string> bytes = readIniBytes(path_);
  if (!bytes) return std::string(defaultValue);
  std::optional<std::string> value = findIniValue(*bytes, section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
  if (!isStorableIniEntry(section, key, value)) return false;
  // The edit runs on bytes that replaceIniFile reads during this call, so other keys already
  // stored are kept.
  return replaceIniFile(path_,
                        [&](const std::string& bytes) { return withIniValue(bytes, section, key, value); });
}

}  // namespace vorlamm
