/*
 * Moves the window's values between a WindowSettings and the INI file, one key at a time. Loading
 * starts from a copy of the caller's defaults and overwrites the stored members; saving writes the
 * same keys under the same section names. The two functions must change together, since a key
 * renamed in one would no longer be found by the other.
 */
#include "settings/window_settings.h"

#include <algorithm>

#include "base/errors.h"
#include "files/number_syntax.h"
#include "files/path_operations.h"
#include "settings/ini_file.h"

namespace vorlamm {

namespace {

// Existing settings files hold these exact names, the final dots included, so a changed one would
// make loading fall back to the defaults.
constexpr std::string_view kFile = "File";
constexpr std::string_view kFreq = "Freq.";
constexpr std::string_view kCalc = "Calc.";
constexpr std::string_view kBtn = "Btn";

}  // namespace

std::string settingsPathFor(const std::string& executablePath) {
  return ChangeFileExt(executablePath, ".ini");
}

WindowSettings loadSettings(const std::string& path, const WindowSettings& defaults) {
  const IniFile ini(path);
  WindowSettings values = defaults;  // the Debug box is not stored
  values.Dir = ini.readString(kFile, "Directory", defaults.Dir);
  values.fields.inFile = ini.readString(kFile, "In-file", defaults.fields.inFile);
  values.fields.outFile = ini.readString(kFile, "Out-file", defaults.fields.outFile);
  values.fields.start = ini.readString(kFreq, "Start", defaults.fields.start);
  values.fields.last = ini.readString(kFreq, "Last", defaults.fields.last);
  values.fields.rate = ini.readString(kFreq, "Rate", defaults.fields.rate);
  values.fields.point = ini.readString(kCalc, "Point", defaults.fields.point);
  // A leading "0x" needs no rewriting to "$" first: the parser takes both prefixes.
  const int fileType =
      parseInteger32(ini.readString(kBtn, "File type", "")).value_or(defaults.fields.outStyle);
  // A stored 7 becomes 1 and a stored -5 becomes -1. The fallback taken for unreadable text passes
  // through the same clamp.
  values.fields.outStyle = std::clamp(fileType, -1, 1);
  return values;
}

void saveSettings(const std::string& path, const WindowSettings& values) {
  const IniFile ini(path);
  auto write = [&](std::string_view section, std::string_view key, const std::string& value) {
    if (!ini.writeString(section, key, value)) throw SettingsWriteError(path);
  };
  write(kFile, "Directory", values.Dir);
  write(kFile, "In-file", values.fields.inFile);
  write(kFile, "Out-file", values.fields.outFile);
  write(kFreq, "Start", values.fields.start);
  write(kFreq, "Last", values.fields.last);
  write(kFreq, "Rate", values.fields.rate);
  write(kCalc, "Point", values.fields.point);
  // The style is written as decimal text without a range check; loading does the limiting.
  write(kBtn, "File type", std::to_string(values.fields.outStyle));
}

}  // namespace vorlamm
