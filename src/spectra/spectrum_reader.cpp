#include "spectra/spectrum_reader.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/column_text_reader.h"
#include "files/regular_file.h"
#include "spectra/text_content.h"

namespace vorlamm {

namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a field is a fixed-point number with exactly `decimals` digits after the point.
bool isFixedPoint(std::string_view field, std::size_t decimals) {
  if (field.starts_with('-')) field.remove_prefix(1);
  const std::size_t point = field.find('.');
  if (point == std::string_view::npos) return false;
  const std::string_view fraction = field.substr(point + 1);
  return isDigits(field.substr(0, point)) && isDigits(fraction) && fraction.size() == decimals;
}

// The spectrometer frequency from the axis line: the Hz step over the ppm step, or when
// the range is a single frequency, the upper end in Hz over the upper end in ppm.
std::optional<double> spcFrequency(double upperPpm, double stepPpm, double lowerHz, double stepHz,
                                   int points) {
  long double mhz = 0;
  if (stepPpm != 0) {
    mhz = -static_cast<long double>(stepHz) / stepPpm;
  } else if (upperPpm != 0) {
    mhz = (lowerHz + static_cast<long double>(points - 1) * stepHz) / upperPpm;
  }
  if (!std::isfinite(mhz) || mhz <= 0) return std::nullopt;
  return static_cast<double>(mhz);
}

// Point count; axis line (upper end in ppm, ppm step, lower end in Hz, Hz step); scale
// line; the values from the highest frequency down. The Conditions trailer is not read.
Spectrum parseSpc(const std::vector<TextLine>& lines, const std::string& file) {
  auto requireLine = [&](std::size_t index, const char* what) -> const TextLine& {
    if (index >= lines.size()) {
      throw SpectrumReadError(file, static_cast<int>(index) + 1,
                              std::string("the file ends before the ") + what);
    }
    return lines[index];
  };

  const TextLine& countLine = lines[0];
  const std::string_view countText = trimBlanks(countLine.text);
  const int points = countText.size() <= 5 && isDigits(countText) ? std::stoi(std::string(countText)) : 0;
  if (points < 1) throw SpectrumReadError(file, countLine.number, "the point count is not a positive number");

  const TextLine& axisLine = requireLine(1, "axis line");
  const std::vector<double> axis = parseNumbers(splitFields(axisLine.text), file, axisLine.number);
  if (axis.size() != 4) {
    throw SpectrumReadError(file, axisLine.number,
                            "the axis line needs four numbers, it has " + std::to_string(axis.size()));
  }

  const TextLine& scaleLine = requireLine(2, "scale line");
  if (parseNumbers(splitFields(scaleLine.text), file, scaleLine.number).size() != 2) {
    throw SpectrumReadError(file, scaleLine.number, "the scale line needs two numbers");
  }

  const TextLine& valueLine = requireLine(3, "value line");
  Spectrum spectrum;
  spectrum.y = parseNumbers(splitFields(valueLine.text), file, valueLine.number);
  if (spectrum.y.size() != static_cast<std::size_t>(points)) {
    throw SpectrumReadError(
        file, valueLine.number,
        "expected " + std::to_string(points) + " values, found " + std::to_string(spectrum.y.size()));
  }

  const double upperPpm = axis[0], stepPpm = axis[1], lowerHz = axis[2], stepHz = axis[3];
  spectrum.unit = FrequencyUnit::Ppm;
  for (int i = 0; i < points; ++i) {
    spectrum.x.push_back(static_cast<double>(upperPpm + static_cast<long double>(i) * stepPpm));
  }
  spectrum.mhz = spcFrequency(upperPpm, stepPpm, lowerHz, stepHz, points);
  return spectrum;
}

// Returns the unit a word names: "ppm" or "Hz" in any case, bare or in brackets.
std::optional<FrequencyUnit> unitOfWord(std::string_view word) {
  if (word.size() >= 2 && ((word.front() == '(' && word.back() == ')') || (word.front() == '[' && word.back() == ']')))
    word = word.substr(1, word.size() - 2);
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "ppm") return FrequencyUnit::Ppm;
  if (lower == "hz") return FrequencyUnit::Hz;
  return std::nullopt;
}

// The words of a comment line after its "#", split at blanks, tabs, commas, ":" and "=".
std::vector<std::string_view> commentWords(std::string_view content) {
  std::vector<std::string_view> words;
  std::size_t at = 1;
  while (at < content.size()) {
    const std::size_t end = content.find_first_of(" \t,:=", at);
    const std::size_t stop = end == std::string_view::npos ? content.size() : end;
    if (stop > at) words.push_back(content.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

}  // namespace

std::optional<FrequencyUnit> statedFrequencyUnit(std::string_view text) {
  for (const TextLine& line : splitLines(text)) {
    const std::string_view content = trimBlanks(line.text);
    if (content.empty() || content.front() != '#') continue;
    const std::vector<std::string_view> words = commentWords(content);
    if (words.empty()) continue;
    // "# ppm intensity", "# Hz"; "# unit: ppm"; "# frequency (Hz) measured ..."
    if (const auto unit = unitOfWord(words[0])) return unit;
    if (words.size() > 1 && (words[0] == "unit" || words[0] == "units" || words[0] == "Unit" || words[0] == "Units"))
      if (const auto unit = unitOfWord(words[1])) return unit;
    if (words.size() > 1 && words[1].size() > 2 && (words[1].front() == '(' || words[1].front() == '['))
      if (const auto unit = unitOfWord(words[1])) return unit;
  }
  return std::nullopt;
}

namespace {

// Two numbers a line, in the layout of files/column_text_reader.h.
Spectrum parseColumns(std::string_view text, const std::string& file, FrequencyUnit unit) {
  Spectrum spectrum;
  spectrum.unit = unit;
  for (const NumberRow& row : parseNumberRows(text, file, 2, 2)) {
    spectrum.x.push_back(row.values[0]);
    spectrum.y.push_back(row.values[1]);
  }
  return spectrum;
}

}  // namespace

SpectrumFormat detectSpectrumFormat(std::string_view text) {
  const std::vector<TextLine> lines = splitLines(text);
  if (lines.empty()) return SpectrumFormat::Measured;
  if (isDigits(trimBlanks(lines[0].text))) return SpectrumFormat::Spc;

  // The XY style: every line ends in CR LF and holds "%15.7f %7.3f".
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos || end == start || text[end - 1] != '\r')
      return SpectrumFormat::Measured;
    const std::vector<std::string_view> fields = splitFields(text.substr(start, end - 1 - start));
    if (fields.size() != 2 || !isFixedPoint(fields[0], 7) || !isFixedPoint(fields[1], 3))
      return SpectrumFormat::Measured;
    start = end + 1;
  }
  return SpectrumFormat::Xy;
}

Spectrum parseSpectrum(std::string_view text, const std::string& file, bool measuredInPpm) {
  requireSpectrumText(text, file);
  Spectrum spectrum;
  switch (detectSpectrumFormat(text)) {
    case SpectrumFormat::Spc:
      spectrum = parseSpc(splitLines(text), file);
      break;
    case SpectrumFormat::Xy:
      spectrum = parseColumns(text, file, FrequencyUnit::Hz);
      break;
    case SpectrumFormat::Measured:
      spectrum = parseColumns(
          text, file, statedFrequencyUnit(text).value_or(measuredInPpm ? FrequencyUnit::Ppm : FrequencyUnit::Hz));
      break;
  }
  spectrum.name = std::filesystem::path(file).filename().string();
  return spectrum;
}

Spectrum readSpectrumFile(const std::string& path, bool measuredInPpm) {
  return parseSpectrum(readDataFile(path), path, measuredInPpm);
}

}  // namespace vorlamm
