/*
 * Turns the command line's words and list files into checked spectra that fitSeries can take. Both
 * parsers yield SeriesEntry values, a path with an optional temperature, and loadSeriesSpectra
 * opens them in order, settles each temperature and cuts the points to the window. Checks that
 * need one spectrum or its predecessors run inside that loop; the one on differing temperatures
 * waits until all are loaded. Any failure throws, so the caller gets the whole series or nothing.
 */
#include "fit/series_input.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "files/number_syntax.h"
#include "files/path_operations.h"
#include "files/regular_file.h"
#include "files/number_text.h"
#include "spectra/spectrum_source.h"

namespace vorlamm {

namespace {

bool isFieldSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The result is a view into the argument's characters, so it must not outlive them. A carriage
// return is not stripped here; parseSeriesList removes it first, or blanks before it would stay.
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
  // The drive mark is looked for as the second character only, and only on platforms that have
  // one.
  return !kPlatformSeparators.drive.empty() && path.size() > 1 &&
         kPlatformSeparators.drive.find(path[1]) != std::string_view::npos;
}

// Spectrometer frequencies that differ by more than this fraction belong to different
// instruments; a spin-system file may round its frequency to the nominal one.
constexpr double kFrequencyTolerance = 0.01;

std::string mhzText(double mhz) { return significantText(mhz, 8) + " MHz"; }

bool differentFrequencies(double a, double b) {
  // Measured against the larger value, so the order of the arguments does not matter: 400 and 404
  // MHz agree (4 is below 4.04), 400 and 405 differ (5 is above 4.05).
  return std::fabs(a - b) > kFrequencyTolerance * std::max(a, b);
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
  // Written as !(value > 0) so that NaN is refused along with zero and negative numbers.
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
    // Without a final line feed, the rest of the text is the last line and the view is emptied,
    // which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    SeriesEntry entry;
    std::string_view path = line;
    // Walks back to the start of the last field. "my run.txt, 298.5" gives the field "298.5", and
    // stripping the separators before it leaves "my run.txt". If the line is a single field, last
    // reaches 0 and the field is a path even when it reads as a number.
    std::size_t last = line.size();
    while (last > 0 && !isFieldSeparator(line[last - 1])) --last;
    if (last > 0) {
      const std::string_view field = line.substr(last);
      const ParsedReal parsed = parseFileReal(field);
      if (parsed.status == RealStatus::Overflow) {
        throw DataFileError(listPath, lineNumber,
                            "'" + std::string(field) + "' is beyond the range of numbers");
      }
      // A last field that is not a number stays part of the path, and the entry has no
      // temperature; loadSeriesSpectra then falls back on the one recorded in the spectrum.
      if (parsed.status == RealStatus::Ok) {
        if (!(parsed.value > 0))
          throw DataFileError(listPath, lineNumber, "the temperature must be positive");
        entry.temperature = parsed.value;
        path = line.substr(0, last);
        while (!path.empty() && isFieldSeparator(path.back())) path.remove_suffix(1);
      }
    }
    // The folder is prepended as it is, with no separator added between the two.
    entry.path = isAbsolutePath(path) ? std::string(path) : folder + std::string(path);
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw DataFileError(listPath, 0, "lists no spectra");
  return entries;
}

std::vector<SeriesEntry> readSeriesList(const std::string& listPath) {
  return parseSeriesList(readDataFile(listPath), listPath);
}

Spectrum openSeriesSpectrum(const std::string& path, bool measuredInPpm) {
  return openSpectrum(path, measuredInPpm);
}

std::vector<SeriesSpectrum> loadSeriesSpectra(const SpinSystemFile& system,
                                              const std::vector<SeriesEntry>& entries, bool measuredInPpm,
                                              const std::optional<PpmRange>& window,
                                              const SeriesFreedoms& free) {
  const double Larmour = system.Larmour;
  // One point more than the spectrum's own parameters, which is what fitSeries requires of its
  // caller.
  const auto minimumPoints = static_cast<std::size_t>(parametersPerSpectrum(free)) + 1;
  std::vector<SeriesSpectrum> spectra;
  std::optional<std::pair<std::string, double>> firstFrequency;  // the first spectrum that gives one
  // A spectrum named twice would count twice; two names of one file are one spectrum.
  std::vector<std::pair<std::filesystem::path, std::string>> seen;
  for (const SeriesEntry& entry : entries) {
    std::error_code ignored;
    // The overload with an error code reports failure by an empty path instead of throwing; the
    // comparison then uses the path normalised as text alone.
    std::filesystem::path same = std::filesystem::weakly_canonical(entry.path, ignored);
    if (same.empty()) same = std::filesystem::path(entry.path).lexically_normal();
    for (const auto& [path, name] : seen) {
      if (path == same) {
        throw SeriesUsageError(entry.path == name ? entry.path + " is listed twice"
                                                  : entry.path + " is listed twice (also as " + name + ")");
      }
    }
    seen.emplace_back(same, entry.path);
    const Spectrum spectrum = openSeriesSpectrum(entry.path, measuredInPpm);
    checkFrequencyUnit(spectrum, system, entry.path);
    // The temperature given by the user wins over the one recorded in the file.
    const std::optional<double> T = entry.temperature ? entry.temperature : spectrum.temperature;
    if (!T) {
      throw SeriesUsageError("no temperature for " + entry.path + ": give it as " + entry.path +
                             "@KELVIN or in the second column of the --list file");
    }
    // Repeated here because a temperature from the spectrum file has passed neither parser, and
    // parseSeriesList does not test for infinity.
    if (!(*T > 0) || !std::isfinite(*T)) {
      throw SeriesUsageError(entry.path + ": the temperature must be a positive number of kelvin");
    }
    // A spectrum that records no frequency skips both comparisons. The others are held against the
    // first that records one, not against their neighbours, so small differences cannot add up
    // along the series.
    if (spectrum.mhz) {
      if (firstFrequency && differentFrequencies(firstFrequency->second, *spectrum.mhz)) {
        throw FitInputError(
            "the spectra come from different spectrometer frequencies: " + firstFrequency->first + " at " +
            mhzText(firstFrequency->second) + ", " + entry.path + " at " + mhzText(*spectrum.mhz));
      }
      // A spin-system frequency of zero counts as not given and is not compared.
      if (Larmour > 0 && differentFrequencies(Larmour, *spectrum.mhz)) {
        throw FitInputError(entry.path + " was recorded at " + mhzText(*spectrum.mhz) +
                            ", the spin-system file gives " + mhzText(Larmour));
      }
      if (!firstFrequency) firstFrequency.emplace(entry.path, *spectrum.mhz);
    }
    MeasuredRange kept;
    try {
      kept = selectRange(spectrum, Larmour, window, minimumPoints);
    } catch (const FitInputError& error) {
      // Rethrown with the path in front, since selectRange is not told which file the points come
      // from.
      throw FitInputError(entry.path + ": " + error.what());
    }
    SeriesSpectrum s;
    s.file = entry.path;
    s.temperature = *T;
    s.xInPpm = spectrum.unit == FrequencyUnit::Ppm;
    s.x = std::move(kept.x);
    s.frequencies = std::move(kept.frequencies);
    s.values = std::move(kept.values);
    spectra.push_back(std::move(s));
  }
  // The comparison is exact: 298, 298 and 310 K pass, 298 and 298 K do not. A lone spectrum equals
  // itself and is refused too, which also secures the two spectra that fitSeries needs.
  const bool allEqual = std::all_of(spectra.begin(), spectra.end(), [&](const SeriesSpectrum& s) {
    return s.temperature == spectra.front().temperature;
  });
  if (allEqual) {
    throw SeriesUsageError("every spectrum is at " + shortestText(spectra.front().temperature) +
                           " K: a series needs two temperatures at least");
  }
  return spectra;
}

}  // namespace vorlamm
