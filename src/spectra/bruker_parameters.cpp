/*
 * Keeps the settings of a parameter file as text, indexed by name together with their line, and
 * converts a value when a getter asks for it. A malformed parameter therefore causes an error just
 * when it is read as a number. The numeric getters share one lookup, which throws for a missing
 * name, and one function that words the error for a bad value.
 */
#include "spectra/bruker_parameters.h"

#include <charconv>

#include "base/errors.h"
#include "files/number_syntax.h"
#include "files/quoted_text.h"
#include "spectra/jcamp_records.h"

namespace vorlamm {

BrukerParameters::BrukerParameters(std::string_view text, std::string file) : file_(std::move(file)) {
  for (const JcampRecord& record : splitJcampRecords(text, file_)) {
    // Ordinary labels are passed over; "$SW_p" is stored under "SW_p".
    if (!record.label.starts_with('$')) continue;
    // The first setting counts, as for a label written twice in JCAMP-DX.
    entries_.try_emplace(std::string(record.label.substr(1)), Entry{std::string(record.value), record.line});
  }
}

const BrukerParameters::Entry& BrukerParameters::entry(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) throw DataFileError(file_, 0, "the parameter " + name + " is missing");
  return found->second;
}

void BrukerParameters::malformed(const std::string& name, const Entry& entry, const char* what) const {
  throw DataFileError(file_, entry.line,
                      "the parameter " + name + "= " + quotedText(entry.value) + " is not " + what);
}

double BrukerParameters::real(const std::string& name) const {
  const Entry& found = entry(name);
  const ParsedReal parsed = parseFileReal(found.value);
  if (parsed.status != RealStatus::Ok) malformed(name, found, "a number");
  return parsed.value;
}

std::int64_t BrukerParameters::integer(const std::string& name) const {
  const Entry& found = entry(name);
  std::string_view digits = found.value;
  // from_chars takes a minus sign but no plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end must be reached as well: for "12.5" the conversion succeeds with 12 and stops at the
  // point, which is refused here. Values beyond 64 bits come back as an error code.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    malformed(name, found, "an integer");
  }
  return value;
}

int BrukerParameters::lineOf(const std::string& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? 0 : found->second.line;
}

std::optional<double> BrukerParameters::optionalReal(const std::string& name) const {
  if (!has(name)) return std::nullopt;
  return real(name);
}

std::optional<std::string> BrukerParameters::text(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return std::nullopt;
  std::string_view value = found->second.value;
  // "<1H>" gives "1H" and "<>" gives an empty text, while a value without both brackets is
  // returned unchanged. The size test comes first because front() and back() need a character.
  if (value.size() >= 2 && value.front() == '<' && value.back() == '>')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace vorlamm
