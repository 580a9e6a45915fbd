#pragma once
// The table of rates that the Eyring analysis reads: one line per temperature,
// "T k [k_error]" (K, s^-1, s^-1), in the column layout of files/column_text_reader.h, so
// comments start with "#" or ";".

#include <string>
#include <string_view>
#include <vector>

#include "fit/activation.h"

namespace vorlamm {

// Parses a table's text; `file` names it in errors. Raises DataFileError for a line with
// fewer than two or more than three numbers, a temperature, rate or error that is not
// positive, errors given on some lines only, fewer than two lines, or temperatures that
// are all equal.
std::vector<EyringPoint> parseEyringTable(std::string_view text, const std::string& file);

// Reads the table file at `path` and parses it.
std::vector<EyringPoint> readEyringTable(const std::string& path);

}  // namespace vorlamm
