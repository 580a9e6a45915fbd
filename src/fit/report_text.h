#pragma once
// What the fits' text reports share: lines of labelled values for a terminal. (Their JSON
// helpers are the library's own, in fit/report_json.h.)

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fit/fitted_value.h"

namespace vorlamm {

// Significant digits of a reported value and of its standard error.
inline constexpr int kReportValueDigits = 6;
inline constexpr int kReportErrorDigits = 2;

// Returns the number of characters of a UTF-8 text: its bytes that do not continue one.
std::size_t characterCount(const std::string& text);

// Returns "value ± error", or the value alone when the error is not known.
std::string fittedValueText(const FittedValue& v);

// Builds a report of labelled lines, "label   text", the texts starting in one column.
class TextReport {
 public:
  explicit TextReport(std::size_t labelWidth) : labelWidth_(labelWidth) {}
  // Adds a heading, after a blank line unless it is the first line.
  void heading(const std::string& text);
  void line(const std::string& label, const std::string& text);
  // Adds "label   value ± error unit", saying so when the error is not determined.
  void value(const std::string& label, const FittedValue& v, const std::string& unit);
  // Writes rows of cells in columns as wide as their widest cell.
  void table(const std::vector<std::vector<std::string>>& rows);
  std::string str() const { return out_; }

 private:
  std::size_t labelWidth_;
  std::string out_;
};

}  // namespace vorlamm
