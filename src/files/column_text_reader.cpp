#include "files/column_text_reader.h"


#include "base/errors.h"
#include "files/number_syntax.h"

namespace vorlamm {

namespace {

bool isFieldSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<NumberRow> parseNumberRows(std::string_view text, const std::string& file, std::size_t minColumns,
                                       std::size_t maxColumns) {
  std::vector<NumberRow> rows;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    NumberRow row{lineNumber, {}};
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && isFieldSeparator(line[i])) ++i;
      const std::size_t start = i;
      while (i < line.size() && !isFieldSeparator(line[i])) ++i;
      if (i == start) break;
      const std::string_view field = line.substr(start, i - start);
      const ParsedReal parsed = parseFileReal(field);
      if (parsed.status == RealStatus::Overflow) {
        throw DataFileError(file, lineNumber, "'" + std::string(field) + "' is beyond the range of numbers");
      }
      if (parsed.status != RealStatus::Ok) {
        throw DataFileError(file, lineNumber, "'" + std::string(field) + "' is not a number");
      }
      row.values.push_back(parsed.value);
    }
    const std::size_t count = row.values.size();
    if (count < minColumns || count > maxColumns) {
      const std::string expected = minColumns == maxColumns
                                       ? std::to_string(minColumns)
                                       : std::to_string(minColumns) + " to " + std::to_string(maxColumns);
      throw DataFileError(file, lineNumber, "expected " + expected + " numbers on the line, found " + std::to_string(count));
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) throw DataFileError(file, 0, "holds no data lines");
  return rows;
}

}  // namespace vorlamm
