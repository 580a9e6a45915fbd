/*
 * Expands the --rates argument into rate texts and builds a file name from each. A colon anywhere
 * selects the geometric form, whose rates are computed and then rounded to text; otherwise the
 * items between commas are kept as typed, without a check that they are numbers. Both forms then
 * pass the same test for duplicates, which compares texts because the text is what goes into the
 * file name.
 */
#include "vorlamm_calc/rate_list.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "files/column_text_reader.h"
#include "files/number_syntax.h"
#include "files/path_operations.h"

namespace vorlamm {

namespace {

constexpr int kMaxCount = 10000;

// The negated comparison refuses NaN as well as zero and negative values.
double positiveRate(std::string_view text, const char* which) {
  const ParsedReal parsed = parseFileReal(trimBlanks(text));
  if (parsed.status != RealStatus::Ok || !(parsed.value > 0)) {
    throw RateListError(std::string("--rates: ") + which + " must be a positive number, not '" +
                        std::string(text) + "'");
  }
  return parsed.value;
}

std::vector<std::string> geometricRates(std::string_view list) {
  const std::size_t first = list.find(':');
  const std::size_t second = list.find(':', first + 1);
  // Exactly two colons pass: "1:100" lacks the second, "1:2:3:4" has a third.
  if (second == std::string_view::npos || list.find(':', second + 1) != std::string_view::npos) {
    throw RateListError("--rates takes FROM:TO:COUNT or rates separated by commas, not '" +
                        std::string(list) + "'");
  }
  const double from = positiveRate(list.substr(0, first), "FROM");
  const double to = positiveRate(list.substr(first + 1, second - first - 1), "TO");
  const std::string_view countText = trimBlanks(list.substr(second + 1));
  int count = 0;
  const auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
  // Requiring the parse to end at the end of the text refuses "5x", which from_chars alone would
  // read as 5.
  if (error != std::errc() || end != countText.data() + countText.size() || count < 1 || count > kMaxCount) {
    throw RateListError("--rates: COUNT must be a whole number from 1 to " + std::to_string(kMaxCount) +
                        ", not '" + std::string(countText) + "'");
  }
  // A single rate is FROM, so a different TO would be dropped silently; "5:5:1" is accepted.
  if (count == 1 && from != to)
    throw RateListError("--rates: one rate cannot run from FROM to a different TO");

  std::vector<std::string> rates;
  // 1:100:3 gives 1, then 1 * 100^(1/2) = 10, then 100. FROM may exceed TO, and the rates then
  // fall.
  for (int k = 0; k < count; ++k) {
    // The ends are the given values themselves; the rates between are FROM (TO/FROM)^(k/(COUNT-1)).
    const double rate = k == 0           ? from
                        : k == count - 1 ? to
                                         : from * std::pow(to / from, static_cast<double>(k) / (count - 1));
    rates.push_back(formatSeriesRate(rate));
  }
  return rates;
}

}  // namespace

std::vector<std::string> parseRateList(std::string_view list) {
  std::vector<std::string> rates;
  if (list.find(':') != std::string_view::npos) {
    rates = geometricRates(list);
  } else {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = list.find(',', start);
      const std::string_view item =
          trimBlanks(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
      // A trailing comma ends up here too: "10," leaves an empty item after the 10.
      if (item.empty()) throw RateListError("--rates has an empty rate in '" + std::string(list) + "'");
      rates.emplace_back(item);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // Close geometric rates can round to one text: 1:1.001:5 gives 1 and 1.00025, both "1", and is
  // refused.
  std::set<std::string> seen;
  for (const std::string& rate : rates) {
    if (!seen.insert(rate).second) throw RateListError("--rates gives the rate " + rate + " twice");
  }
  return rates;
}

std::string formatSeriesRate(double rate) {
  // "%.3e" rounds to 4 significant digits in decimal; the point is then moved by the
  // exponent. 9.9996 rounds up to "1.000e+01", so the exponent is read afterwards.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3e", std::fabs(rate));
  const std::string text = buffer;
  const std::size_t e = text.find('e');
  // The sign was taken off before formatting, so the point always sits at index 1: "2.154e+00"
  // gives "2154".
  const std::string digits = text.substr(0, 1) + text.substr(2, e - 2);  // 4 digits, no point
  const int exponent = std::stoi(text.substr(e + 1));

  std::string plain;
  if (exponent < 0) {
    // Exponent -3 puts two zeros after the point: "0.002154".
    plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= static_cast<int>(digits.size())) {
    // No digits are left for a fraction: "1000" with exponent 5 gets two more zeros, "100000".
    plain =
        digits + std::string(static_cast<std::size_t>(exponent + 1 - static_cast<int>(digits.size())), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  // Only a fraction may lose zeros, or "1000" would shrink to "1"; "10.00" becomes "10." and then
  // "10".
  if (plain.find('.') != std::string::npos) {
    plain.erase(plain.find_last_not_of('0') + 1);
    if (plain.back() == '.') plain.pop_back();
  }
  return (rate < 0 ? "-" : "") + plain;
}

std::string seriesFileName(const std::string& outFile, const std::string& rateText) {
  // The extension as the path operations see it: from a last "." after every separator.
  const std::string stem = ChangeFileExt(outFile, "");
  return stem + "-" + rateText + outFile.substr(stem.size());
}

}  // namespace vorlamm
