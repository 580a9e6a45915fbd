#pragma once
// The one reader of text in columns: measured spectra, the XY data and spc files the run
// writes, and tables of numbers such as the rates at several temperatures. One row a line,
// its numbers separated by blanks, tabs or commas (any run of them); blank lines and lines
// whose first visible character is "#" or ";" are skipped; lines end in LF or CR LF.
// Numbers use "." whatever the process locale. Raises DataFileError (base/errors.h), whose
// message names the file and the line.

#include <string>
#include <string_view>
#include <vector>

namespace vorlamm {

// One line of a text without its line break, and its number in the text, from 1.
struct TextLine {
  std::string_view text;
  int number = 0;
};

// One line of numbers and its number in the text, from 1.
struct NumberRow {
  int line = 0;
  std::vector<double> values;
};

// Returns the text without the blanks and tabs at either end.
std::string_view trimBlanks(std::string_view text);

// Splits a text into its lines at LF, a CR before the LF taken as part of the line break.
std::vector<TextLine> splitLines(std::string_view text);

// Splits a line into its fields at runs of blanks, tabs and commas.
std::vector<std::string_view> splitFields(std::string_view line);

// Returns whether a line holds no data: blank, or a comment starting with "#" or ";".
bool isCommentOrBlank(std::string_view line);

// Parses each field as a number; `file` and `line` name the place of a field that is not
// a number or lies beyond the range of numbers.
std::vector<double> parseNumbers(const std::vector<std::string_view>& fields, const std::string& file,
                                 int line);

// Parses text whose data lines hold from `minColumns` to `maxColumns` numbers; `file`
// names it in errors. A text without any data line is an error.
std::vector<NumberRow> parseNumberRows(std::string_view text, const std::string& file, std::size_t minColumns,
                                       std::size_t maxColumns);

}  // namespace vorlamm
