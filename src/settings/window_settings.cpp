#include "settings/window_settings.h"

#include <algorithm>

#include "files/errors.h"
#include "files/number_syntax.h"
#include "files/path_operations.h"
#include "settings/ini_file.h"

namespace vorlamm {

namespace {

constexpr std::string_view kFile = "File";
constexpr std::string_view kFreq = "Freq.";
constexpr std::string_view kCalc = "Calc.";
constexpr std::string_view kBtn = "Btn";

}  // namespace

std::string settingsPathFor(const std::string& executablePath) { return ChangeFileExt(executablePath, ".ini"); }

WindowSettings loadSettings(const std::string& path, const WindowSettings& defaults) {
  const IniFile ini(path);
  WindowSettings values;
  values.Dir = ini.readString(kFile, "Directory", defaults.Dir);
  values.inFile = ini.readString(kFile, "In-file", defaults.inFile);
  values.outFile = ini.readString(kFile, "Out-file", defaults.outFile);
  values.start = ini.readString(kFreq, "Start", defaults.start);
  values.last = ini.readString(kFreq, "Last", defaults.last);
  values.rate = ini.readString(kFreq, "Rate", defaults.rate);
  values.point = ini.readString(kCalc, "Point", defaults.point);
  // A leading "0x" needs no rewriting to "$" first: the parser takes both prefixes.
  const int fileType = parseInteger32(ini.readString(kBtn, "File type", "")).value_or(defaults.fileType);
  values.fileType = std::clamp(fileType, -1, 1);
  return values;
}

void saveSettings(const std::string& path, const WindowSettings& values) {
  const IniFile ini(path);
  auto write = [&](std::string_view section, std::string_view key, const std::string& value) {
    if (!ini.writeString(section, key, value)) throw SettingsWriteError(path + " に書き込めません");
  };
  write(kFile, "Directory", values.Dir);
  write(kFile, "In-file", values.inFile);
  write(kFile, "Out-file", values.outFile);
  write(kFreq, "Start", values.start);
  write(kFreq, "Last", values.last);
  write(kFreq, "Rate", values.rate);
  write(kCalc, "Point", values.point);
  write(kBtn, "File type", std::to_string(values.fileType));
}

}  // namespace vorlamm
