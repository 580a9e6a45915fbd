#pragma once
// The rates of a series as --rates gives them, and the output file of each.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlamm {

// A --rates value that cannot be read; what() is the one-line reason.
class RateListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the rate texts of a list: texts separated by commas ("10,100,1e3", blanks
// around each trimmed), or "FROM:TO:COUNT", COUNT rates spaced geometrically from FROM to
// TO inclusive, each written by formatSeriesRate. A rate may not appear twice, since its
// file would be written twice.
std::vector<std::string> parseRateList(std::string_view list);

// Returns `rate` rounded to 4 significant digits in plain decimal notation, without an
// exponent or trailing zeros: 2.15443 gives "2.154", 99999.99 gives "100000".
std::string formatSeriesRate(double rate);

// Returns the output file name of one rate: "-" and the rate text inserted before the
// extension of `outFile` ("Out.dat" gives "Out-100.dat"), or appended without one.
std::string seriesFileName(const std::string& outFile, const std::string& rateText);

}  // namespace vorlamm
