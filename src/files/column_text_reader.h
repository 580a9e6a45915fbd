#pragma once
// Reading columns of numbers from text: measured spectra exported by a spectrometer's
// software, our own XY output files, tables of rates. One row a line, its numbers
// separated by blanks, tabs or commas (any run of them); blank lines and lines whose first
// visible character is "#" or ";" are skipped; lines end in LF or CR LF. Numbers use "."
// whatever the process locale. Raises DataFileError (base/errors.h).

#include <string>
#include <string_view>
#include <vector>

namespace vorlamm {

// The columns of a two-column file, in the file's order.
struct TwoColumnData {
  std::vector<double> x;
  std::vector<double> y;
};

// One line of numbers and its number in the file, from 1.
struct NumberRow {
  int line = 0;
  std::vector<double> values;
};

// Parses text of the same layout whose lines hold from `minColumns` to `maxColumns`
// numbers; `file` names it in errors. A text without any row is an error.
std::vector<NumberRow> parseNumberRows(std::string_view text, const std::string& file, std::size_t minColumns,
                                       std::size_t maxColumns);

// Parses the text of a two-column file; `file` names it in errors. A line with other than two
// numbers, a field that is not a number, or a text without any point is an error.
TwoColumnData parseTwoColumnText(std::string_view text, const std::string& file);

// Reads the regular file at `path` and parses it.
TwoColumnData readTwoColumnFile(const std::string& path);

// Returns the bytes of the regular file at `path`; a file that cannot be opened or read,
// or that is not a regular file, is a DataFileError naming the cause.
std::string readDataFile(const std::string& path);

}  // namespace vorlamm
