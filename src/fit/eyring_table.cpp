/*
 * Turns the text of a rate table into points that the Eyring fit can take without further checks.
 * Rows are checked one by one in file order, then the table as a whole, and the first fault found
 * ends the parse with an exception.
 */
#include "fit/eyring_table.h"

#include "base/errors.h"
#include "files/column_text_reader.h"
#include "files/regular_file.h"

namespace vorlamm {

std::vector<EyringPoint> parseEyringTable(std::string_view text, const std::string& file) {
  const std::vector<NumberRow> rows = parseNumberRows(text, file, 2, 3);
  const bool withErrors = rows.front().values.size() == 3;
  std::vector<EyringPoint> points;
  for (const NumberRow& row : rows) {
    if ((row.values.size() == 3) != withErrors) {
      throw DataFileError(file, row.line, "give a rate error on every line or on none");
    }
    EyringPoint p{row.values[0], row.values[1], std::nullopt};
    if (withErrors) p.kError = row.values[2];
    // The negated comparisons also refuse NaN.
    if (!(p.T > 0)) throw DataFileError(file, row.line, "the temperature must be positive");
    if (!(p.k > 0)) throw DataFileError(file, row.line, "the rate must be positive");
    if (p.kError && !(*p.kError > 0)) throw DataFileError(file, row.line, "the rate error must be positive");
    points.push_back(p);
  }
  if (points.size() < 2) throw DataFileError(file, 0, "needs rates at two temperatures at least");
  bool allEqual = true;
  // Repeated temperatures are allowed as long as one differs: 300, 300 and 310 pass.
  for (const EyringPoint& p : points) allEqual = allEqual && p.T == points.front().T;
  if (allEqual) throw DataFileError(file, 0, "needs rates at two different temperatures at least");
  return points;
}

std::vector<EyringPoint> readEyringTable(const std::string& path) {
  return parseEyringTable(readDataFile(path), path);
}

}  // namespace vorlamm
