#include "fit/series_input.h"

#include <cmath>

#include "files/number_syntax.h"
#include "files/path_operations.h"
#include "files/regular_file.h"

namespace vorlamm {

namespace {

bool isFieldSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Returns whether a path names its file from the root (or a drive) rather than from a folder.
bool isAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (kPlatformSeparators.folder.find(path.front()) != std::string_view::npos || path.front() == '/')
    return true;
  return !kPlatformSeparators.drive.empty() && path.size() > 1 &&
         kPlatformSeparators.drive.find(path[1]) != std::string_view::npos;
}

}  // namespace

SeriesEntry parseSpectrumWord(std::string_view word) {
  const std::size_t at = word.rfind('@');
  if (at == std::string_view::npos) return {std::string(word), std::nullopt};
  const std::string_view path = word.substr(0, at);
  const std::string_view kelvin = word.substr(at + 1);
  std::string quoted = "'";
  quoted.append(word).append("'");
  if (kelvin.empty()) throw SeriesUsageError(quoted + ": no temperature after '@'");
  const ParsedReal parsed = parseFileReal(kelvin);
  if (parsed.status == RealStatus::Malformed) return {std::string(word), std::nullopt};
  if (parsed.status == RealStatus::Overflow || !(parsed.value > 0) || !std::isfinite(parsed.value)) {
    throw SeriesUsageError(quoted + ": the temperature must be a positive number of kelvin");
  }
  if (path.empty()) throw SeriesUsageError(quoted + ": no spectrum before '@'");
  return {std::string(path), parsed.value};
}

std::vector<SeriesEntry> parseSeriesList(std::string_view text, const std::string& listPath) {
  const std::string folder = ExtractFilePath(listPath);
  std::vector<SeriesEntry> entries;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    SeriesEntry entry;
    std::string_view path = line;
    std::size_t last = line.size();
    while (last > 0 && !isFieldSeparator(line[last - 1])) --last;
    if (last > 0) {
      const std::string_view field = line.substr(last);
      const ParsedReal parsed = parseFileReal(field);
      if (parsed.status == RealStatus::Overflow) {
        throw DataFileError(listPath, lineNumber,
                            "'" + std::string(field) + "' is beyond the range of numbers");
      }
      if (parsed.status == RealStatus::Ok) {
        if (!(parsed.value > 0))
          throw DataFileError(listPath, lineNumber, "the temperature must be positive");
        entry.temperature = parsed.value;
        path = line.substr(0, last);
        while (!path.empty() && isFieldSeparator(path.back())) path.remove_suffix(1);
      }
    }
    entry.path = isAbsolutePath(path) ? std::string(path) : folder + std::string(path);
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw DataFileError(listPath, 0, "lists no spectra");
  return entries;
}

std::vector<SeriesEntry> readSeriesList(const std::string& listPath) {
  return parseSeriesList(readDataFile(listPath), listPath);
}

}  // namespace vorlamm
