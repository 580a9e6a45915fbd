/*
 * Writes a spectrum as a JCAMP-DX block in Hz, with ordinates as integers under a common
 * power-of-two factor. An even axis goes out as compressed XYDATA, any other as XYPOINTS pairs.
 * jcampText checks and scales the data and builds the whole text in memory, with appendDifDup
 * packing the ordinates through sqz, dif and dup. writeJcampFile creates its writer only after
 * that, so a spectrum that jcampText refuses never reaches the path.
 */
#include "spectra/jcamp_writer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "files/text_file_writer.h"
#include "spectra/frequency_axis.h"
#include "files/number_text.h"

namespace vorlamm {

namespace {

// Must leave room for an abscissa, an ordinate and one difference: if no difference fitted,
// appendDifDup would start the same line again without end.
constexpr std::size_t kMaxLine = 80;
constexpr const char* kLineEnd = "\r\n";

// The decimal digits of a magnitude.
std::string digitsOf(std::uint64_t magnitude) { return std::to_string(magnitude); }

// Adding 1 before the negation avoids overflow for the lowest int64, whose magnitude int64 cannot
// hold. For -5 this gives 4, then 5.
std::uint64_t magnitudeOf(std::int64_t value) {
  return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

// A value with its sign and first digit in one letter: `zero` for 0, then the letters
// for 1..9 and -1..-9.
std::string letterForm(std::int64_t value, char zero, char positiveOne, char negativeOne) {
  if (value == 0) return std::string(1, zero);
  std::string digits = digitsOf(magnitudeOf(value));
  // The letter stands for the sign and the first digit: sqz(-123) is "a23" and dif(15) is "J5".
  digits[0] = static_cast<char>((value > 0 ? positiveOne : negativeOne) + (digits[0] - '1'));
  return digits;
}

std::string sqz(std::int64_t value) { return letterForm(value, '@', 'A', 'a'); }
std::string dif(std::int64_t value) { return letterForm(value, '%', 'J', 'j'); }

// A repeat count: "S".."Z" for a first digit 1..8, "s" for 9.
std::string dup(std::size_t count) {
  std::string digits = digitsOf(count);
  // The nine is set apart because eight places after "S" comes "[", which is no letter.
  digits[0] = digits[0] == '9' ? 's' : static_cast<char>('S' + (digits[0] - '1'));
  return digits;
}

// A line break inside a title would end the label's line, and a "##" after it would open a new
// label.
std::string singleLine(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return text;
}

// Whether the points lie on an even grid to within 1e-4 of a step.
bool evenlySpaced(const std::vector<double>& x) {
  if (x.size() < 2) return true;
  const long double step =
      (static_cast<long double>(x.back()) - x.front()) / static_cast<long double>(x.size() - 1);
  // With a zero step the tolerance would be zero too, and points that all share one abscissa would
  // pass as a grid.
  if (step == 0) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const long double expected = x.front() + static_cast<long double>(i) * step;
    if (std::fabs(x[i] - expected) > 1e-4L * std::fabs(step)) return false;
  }
  return true;
}

// Appends the DIFDUP lines of the ordinates, each line's abscissa taken from `hz`.
void appendDifDup(std::string& out, const std::vector<double>& hz, const std::vector<std::int64_t>& n) {
  const std::size_t count = n.size();
  std::size_t start = 0;
  for (;;) {
    // The ordinates 10, 12, 14, 14 give "A0KT%" after the abscissa: 10, a difference of 2 taken
    // twice, then a difference of 0.
    std::string line = shortestReal(hz[start]) + sqz(n[start]);
    std::size_t i = start + 1;
    bool endsInDifference = false;
    while (i < count) {
      const std::int64_t difference = n[i] - n[i - 1];
      std::size_t run = 1;
      while (i + run < count && n[i + run] - n[i + run - 1] == difference) ++run;
      const std::string token = dif(difference) + (run > 1 ? dup(run) : "");
      // `i` has not moved yet, so the next line takes up this run from its beginning.
      if (line.size() + token.size() > kMaxLine) break;
      line += token;
      i += run;
      endsInDifference = true;
    }
    out += line + kLineEnd;
    if (i >= count) {
      // The closing line repeats the last ordinate, here "A4" for 14, as the check on the
      // differences; a line without differences needs none.
      if (endsInDifference) out += shortestReal(hz[count - 1]) + sqz(n[count - 1]) + kLineEnd;
      return;
    }
    start = i - 1;  // the next line repeats this line's last ordinate as its check value
  }
}

}  // namespace

std::string jcampText(const Spectrum& spectrum, std::optional<double> fallbackMhz) {
  if (spectrum.x.empty() || spectrum.x.size() != spectrum.y.size()) {
    throw Error("the spectrum " + spectrum.name + " has no points to write");
  }
  const std::optional<double> mhz = spectrometerFrequency(spectrum, fallbackMhz);
  const std::optional<std::vector<double>> converted =
      frequenciesIn(spectrum, FrequencyUnit::Hz, fallbackMhz);
  if (!converted) {
    throw Error("the spectrum " + spectrum.name + " is in ppm and its spectrometer frequency is unknown");
  }
  const std::vector<double>& hz = *converted;

  double largest = 0;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    // Tested before the scaling, as llround has no defined result for NaN or infinity. The
    // conversion to Hz can overflow, so `hz` is tested as well.
    if (!std::isfinite(hz[i]) || !std::isfinite(spectrum.y[i])) {
      throw Error("the spectrum " + spectrum.name + " has a point that is no finite number");
    }
    largest = std::fmax(largest, std::fabs(spectrum.y[i]));
  }
  // The largest magnitude scaled into [2^29, 2^30): 30-bit integers, exact for values that
  // are integers times a power of two.
  const int exponent = largest > 0 ? std::max(std::ilogb(largest) - 29, -1074) : 0;
  // For a largest value of 1000, ilogb gives 9, the exponent is -20 and 1000 is stored as
  // 1048576000. The floor of -1074 keeps the factor above zero, 2^-1074 being the smallest
  // positive double.
  const double yFactor = std::ldexp(1.0, exponent);
  std::vector<std::int64_t> n;
  n.reserve(spectrum.y.size());
  for (const double y : spectrum.y) n.push_back(std::llround(std::ldexp(y, -exponent)));

  const bool even = evenlySpaced(hz);
  std::string out;
  auto label = [&out](const char* name, const std::string& value) {
    out += "##";
    out += name;
    out += "=";
    if (!value.empty()) out += " " + value;
    out += kLineEnd;
  };
  label("TITLE", singleLine(spectrum.title.empty() ? spectrum.name : spectrum.title));
  label("JCAMP-DX", "5.01");
  label("DATA TYPE", "NMR SPECTRUM");
  label("DATA CLASS", even ? "XYDATA" : "XYPOINTS");
  label("ORIGIN", "Vorlamm");
  label("OWNER", "");
  if (mhz) label(".OBSERVE FREQUENCY", shortestReal(*mhz));
  if (!spectrum.nucleus.empty()) {
    std::string nucleus(1, '^');
    nucleus.append(singleLine(spectrum.nucleus));
    label(".OBSERVE NUCLEUS", nucleus);
  }
  // The label is in degrees Celsius unless it names a unit; ten digits drop the rounding noise of
  // the subtraction.
  if (spectrum.temperature) label("TEMPERATURE", significantReal(*spectrum.temperature - 273.15, 10));
  label("XUNITS", "HZ");
  label("YUNITS", "ARBITRARY UNITS");
  label("XFACTOR", "1");
  label("YFACTOR", shortestReal(yFactor));
  label("FIRSTX", shortestReal(hz.front()));
  label("LASTX", shortestReal(hz.back()));
  if (even && hz.size() > 1) {
    label("DELTAX", shortestReal(static_cast<double>((static_cast<long double>(hz.back()) - hz.front()) /
                                                     static_cast<long double>(hz.size() - 1))));
  }
  // Computed from the stored integer, so it matches the first ordinate as a reader restores it.
  label("FIRSTY", shortestReal(static_cast<double>(n.front()) * yFactor));
  label("NPOINTS", std::to_string(n.size()));
  if (even) {
    label("XYDATA", "(X++(Y..Y))");
    appendDifDup(out, hz, n);
  } else {
    label("XYPOINTS", "(XY..XY)");
    for (std::size_t i = 0; i < n.size(); ++i)
      out += shortestReal(hz[i]) + ", " + std::to_string(n[i]) + kLineEnd;
  }
  label("END", "");
  return out;
}

void writeJcampFile(const Spectrum& spectrum, const std::string& path, std::optional<double> fallbackMhz) {
  const std::string text = jcampText(spectrum, fallbackMhz);
  TextFileWriter file(path);
  file.write(text);
  file.close();
}

}  // namespace vorlamm
