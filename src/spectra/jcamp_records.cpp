/*
 * Splits labelled text into records in one pass over its lines: a line whose visible text starts
 * with "##" opens a record, and each later line without it joins the record opened last. Keys are
 * normalised here once, so that lookups can compare them directly.
 */
#include "spectra/jcamp_records.h"

#include "base/errors.h"

namespace vorlamm {

std::string jcampKey(std::string_view label) {
  std::string key;
  key.reserve(label.size());
  for (const char c : label) {
    if (c == ' ' || c == '\t' || c == '-' || c == '/' || c == '_') continue;
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return key;
}

std::string_view withoutComment(std::string_view text) {
  const std::size_t comment = text.find("$$");
  return comment == std::string_view::npos ? text : text.substr(0, comment);
}

std::vector<JcampRecord> splitJcampRecords(std::string_view text, const std::string& file) {
  std::vector<JcampRecord> records;
  for (const TextLine& line : splitTextLines(text)) {
    const std::string_view visible = trimBlanks(line.text);
    if (!visible.starts_with("##")) {
      if (!records.empty()) records.back().lines.push_back({withoutComment(line.text), line.number});
      continue;
    }
    // The first "=" ends the label, so a value may hold more of them.
    const std::size_t equals = visible.find('=');
    if (equals == std::string_view::npos) {
      throw DataFileError(file, line.number, "the label line has no '='");
    }
    JcampRecord record;
    record.label = trimBlanks(visible.substr(2, equals - 2));
    record.key = jcampKey(record.label);
    // The comment is cut after the split, from the value alone.
    record.value = trimBlanks(withoutComment(visible.substr(equals + 1)));
    record.line = line.number;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace vorlamm
