/*
 * Appends headings, labelled lines and tables to one string, so a report reads in the order of the
 * calls. Padding is worked out in characters rather than bytes, which keeps columns aligned when a
 * cell holds "±".
 */
#include "fit/report_text.h"

#include <algorithm>
#include <cmath>

#include "files/number_text.h"

namespace vorlamm {

std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped: "±" is the two bytes C2 B1 and
  // counts once.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string fittedValueText(const FittedValue& v) {
  return significantText(v.value, kReportValueDigits) +
         (v.error ? " ± " + significantText(*v.error, kReportErrorDigits) : "");
}

void TextReport::heading(const std::string& text) {
  if (!out_.empty()) out_ += "\n";
  out_ += text + "\n";
}

void TextReport::line(const std::string& label, const std::string& text) {
  const std::size_t width = characterCount(label);
  out_ += label;
  // A label that fills the column still gets one blank: with a column of 10, a label of 4 gets 6
  // blanks and one of 12 gets 1.
  out_.append(width < labelWidth_ ? labelWidth_ - width : 1, ' ');
  out_ += text + "\n";
}

void TextReport::value(const std::string& label, const FittedValue& v, const std::string& unit) {
  line(label,
       fittedValueText(v) + (unit.empty() ? "" : " " + unit) + (v.error ? "" : " (error not determined)"));
}

void TextReport::table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the list of widths grows to the longest.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], characterCount(row[c]));
  }
  for (const auto& row : rows) {
    std::string text;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t count = characterCount(row[c]);
      const std::size_t width = widths[c] + 2;
      // The last cell of a row stays unpadded, so that lines do not end in blanks.
      text += c + 1 < row.size() && count < width ? row[c] + std::string(width - count, ' ') : row[c];
    }
    out_ += text + "\n";
  }
}

}  // namespace vorlamm
