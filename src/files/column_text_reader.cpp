/*
 * Turns text into rows of numbers in stages: lines, then fields, then parsed values, with the line
 * number carried along so that an error can name its place. Lines and fields are views into the
 * caller's text, which must outlive them; the finished rows own their numbers.
 */
#include "files/column_text_reader.h"

#include "base/errors.h"
#include "files/number_syntax.h"
#include "files/quoted_text.h"

namespace vorlamm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isFieldSeparator(char c) { return isBlank(c) || c == ','; }

}  // namespace

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A final LF does not open another line: "a\n\nb\n" gives "a", "" and "b", numbered 1 to 3.
std::vector<TextLine> splitLines(std::string_view text) {
  std::vector<TextLine> lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({line, ++number});
    // Without an LF, end is npos and end + 1 would wrap to 0, removing nothing and looping
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isFieldSeparator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isFieldSeparator(line[i])) ++i;
    // Runs of separators leave no empty field, so "1,,2" gives two fields and a missing column
    // shows only in the count.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool isCommentOrBlank(std::string_view line) {
  line = trimBlanks(line);
  return line.empty() || line.front() == '#' || line.front() == ';';
}

std::vector<double> parseNumbers(const std::vector<std::string_view>& fields, const std::string& file,
                                 int line) {
  std::vector<double> numbers;
  for (std::string_view field : fields) {
    const ParsedReal parsed = parseFileReal(field);
    // Overflow is tested first to get its own message; any other status but Ok counts as not a
    // number.
    if (parsed.status == RealStatus::Overflow) {
      throw DataFileError(file, line, quotedText(field) + " is beyond the range of numbers");
    }
    if (parsed.status != RealStatus::Ok) {
      throw DataFileError(file, line, quotedText(field) + " is not a number");
    }
    numbers.push_back(parsed.value);
  }
  return numbers;
}

std::vector<NumberRow> parseNumberRows(std::string_view text, const std::string& file, std::size_t minColumns,
                                       std::size_t maxColumns) {
  std::vector<NumberRow> rows;
  for (const TextLine& line : splitLines(text)) {
    // Skipped lines were numbered already, so row.line still matches the text.
    if (isCommentOrBlank(line.text)) continue;
    NumberRow row{line.number, parseNumbers(splitFields(line.text), file, line.number)};
    const std::size_t count = row.values.size();
    if (count < minColumns || count > maxColumns) {
      const std::string expected = minColumns == maxColumns
                                       ? std::to_string(minColumns)
                                       : std::to_string(minColumns) + " to " + std::to_string(maxColumns);
      throw DataFileError(file, line.number,
                          "expected " + expected + " numbers on the line, found " + std::to_string(count));
    }
    rows.push_back(std::move(row));
  }
  // Lines count from 1, so 0 names none of them.
  if (rows.empty()) throw DataFileError(file, 0, "holds no data lines");
  return rows;
}

}  // namespace vorlamm
