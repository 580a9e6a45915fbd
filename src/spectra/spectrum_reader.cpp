#include "spectra/spectrum_reader.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "files/number_syntax.h"
#include "files/regular_file.h"

namespace vorlamm {

namespace {

// One line of the text without its line break, and its number from 1.
struct Line {
  std::string_view text;
  int number;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({line, number++});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Splits a line at runs of blanks, tabs and commas.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a field is a fixed-point number with exactly `decimals` digits after the point.
bool isFixedPoint(std::string_view field, std::size_t decimals) {
  if (field.starts_with('-')) field.remove_prefix(1);
  const std::size_t point = field.find('.');
  if (point == std::string_view::npos) return false;
  const std::string_view fraction = field.substr(point + 1);
  return isDigits(field.substr(0, point)) && isDigits(fraction) && fraction.size() == decimals;
}

// Parses each field as a data-file real; the reasons name the offending field.
std::vector<double> parseNumbers(const std::vector<std::string_view>& fields, const std::string& file, int line) {
  std::vector<double> numbers;
  for (std::string_view field : fields) {
    const ParsedReal parsed = parseFileReal(field);
    if (parsed.status == RealStatus::Overflow) {
      throw SpectrumReadError(file, line, "'" + std::string(field) + "' is beyond the range of numbers");
    }
    if (parsed.status != RealStatus::Ok) {
      throw SpectrumReadError(file, line, "'" + std::string(field) + "' is not a number");
    }
    numbers.push_back(parsed.value);
  }
  return numbers;
}

// The spectrometer frequency from the axis line: the Hz step over the ppm step, or when
// the range is a single frequency, the upper end in Hz over the upper end in ppm.
std::optional<double> spcFrequency(double upperPpm, double stepPpm, double lowerHz, double stepHz, int points) {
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
Spectrum parseSpc(const std::vector<Line>& lines, const std::string& file) {
  auto requireLine = [&](std::size_t index, const char* what) -> const Line& {
    if (index >= lines.size()) {
      throw SpectrumReadError(file, static_cast<int>(index) + 1, std::string("the file ends before the ") + what);
    }
    return lines[index];
  };

  const Line& countLine = lines[0];
  const std::string_view countText = trimmed(countLine.text);
  const int points = countText.size() <= 5 && isDigits(countText) ? std::stoi(std::string(countText)) : 0;
  if (points < 1) throw SpectrumReadError(file, countLine.number, "the point count is not a positive number");

  const Line& axisLine = requireLine(1, "axis line");
  const std::vector<double> axis = parseNumbers(splitFields(axisLine.text), file, axisLine.number);
  if (axis.size() != 4) {
    throw SpectrumReadError(file, axisLine.number, "the axis line needs four numbers, it has " + std::to_string(axis.size()));
  }

  const Line& scaleLine = requireLine(2, "scale line");
  if (parseNumbers(splitFields(scaleLine.text), file, scaleLine.number).size() != 2) {
    throw SpectrumReadError(file, scaleLine.number, "the scale line needs two numbers");
  }

  const Line& valueLine = requireLine(3, "value line");
  Spectrum spectrum;
  spectrum.y = parseNumbers(splitFields(valueLine.text), file, valueLine.number);
  if (spectrum.y.size() != static_cast<std::size_t>(points)) {
    throw SpectrumReadError(file, valueLine.number,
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

// Two numbers a line; blank lines and lines starting with "#" or ";" are skipped.
Spectrum parseColumns(const std::vector<Line>& lines, const std::string& file, FrequencyUnit unit) {
  Spectrum spectrum;
  spectrum.unit = unit;
  for (const Line& line : lines) {
    const std::string_view text = trimmed(line.text);
    if (text.empty() || text.starts_with('#') || text.starts_with(';')) continue;
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() != 2) {
      throw SpectrumReadError(file, line.number, "expected two numbers on the line, found " + std::to_string(fields.size()));
    }
    const std::vector<double> numbers = parseNumbers(fields, file, line.number);
    spectrum.x.push_back(numbers[0]);
    spectrum.y.push_back(numbers[1]);
  }
  if (spectrum.x.empty()) throw SpectrumReadError(file, 0, "no data points");
  return spectrum;
}

}  // namespace

SpectrumFormat detectSpectrumFormat(std::string_view text) {
  const std::vector<Line> lines = splitLines(text);
  if (lines.empty()) return SpectrumFormat::Measured;
  if (isDigits(trimmed(lines[0].text))) return SpectrumFormat::Spc;

  // The XY style: every line ends in CR LF and holds "%15.7f %7.3f".
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos || end == start || text[end - 1] != '\r') return SpectrumFormat::Measured;
    const std::vector<std::string_view> fields = splitFields(text.substr(start, end - 1 - start));
    if (fields.size() != 2 || !isFixedPoint(fields[0], 7) || !isFixedPoint(fields[1], 3)) return SpectrumFormat::Measured;
    start = end + 1;
  }
  return SpectrumFormat::Xy;
}

Spectrum parseSpectrum(std::string_view text, const std::string& file, bool measuredInPpm) {
  const std::vector<Line> lines = splitLines(text);
  Spectrum spectrum;
  switch (detectSpectrumFormat(text)) {
    case SpectrumFormat::Spc:
      spectrum = parseSpc(lines, file);
      break;
    case SpectrumFormat::Xy:
      spectrum = parseColumns(lines, file, FrequencyUnit::Hz);
      break;
    case SpectrumFormat::Measured:
      spectrum = parseColumns(lines, file, measuredInPpm ? FrequencyUnit::Ppm : FrequencyUnit::Hz);
      break;
  }
  spectrum.name = std::filesystem::path(file).filename().string();
  return spectrum;
}

Spectrum readSpectrumFile(const std::string& path, bool measuredInPpm) {
  return parseSpectrum(readDataFile(path), path, measuredInPpm);
}

}  // namespace vorlamm
