#pragma once
// Reading tables of numbers from text, such as a table of rates at several temperatures,
// in the layout of measured spectra: one row a line, its numbers
// separated by blanks, tabs or commas (any run of them); blank lines and lines whose first
// visible character is "#" or ";" are skipped; lines end in LF or CR LF. Numbers use "."
// whatever the process locale. Raises DataFileError (base/errors.h).

#include <string>
#include <string_view>
#include <vector>

namespace vorlamm {

// One line of numbers and its number in the file, from 1.
struct NumberRow {
  int line = 0;
  std::vector<double> values;
};

// Parses text of the same layout whose lines hold from `minColumns` to `maxColumns`
// numbers; `file` names it in errors. A text without any row is an error.
std::vector<NumberRow> parseNumberRows(std::string_view text, const std::string& file, std::size_t minColumns,
                                       std::size_t maxColumns);

}  // namespace vorlamm
