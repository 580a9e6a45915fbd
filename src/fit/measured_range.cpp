/*
 * Picks the measured points a fit works on and detects a spectrum read in the wrong unit. Both
 * functions compare in Hz, reached by multiplying ppm by the spectrometer frequency in MHz, and
 * both report unusable input by throwing FitInputError. They share no state, and the spectrum
 * passed in is left unchanged.
 */
#include "fit/measured_range.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "base/float_env.h"
#include "files/number_text.h"

namespace vorlamm {

namespace {

// Names a range in messages; "window" is the word spectroscopists use for it.
std::string describeRange(double fromPpm, double toPpm) {
  return "the window from " + significantText(fromPpm, 10) + " to " + significantText(toPpm, 10) + " ppm";
}

}  // namespace

MeasuredRange selectRange(const Spectrum& spectrum, double Larmour, const std::optional<PpmRange>& range,
                          std::size_t minimumPoints) {
  const bool inPpm = spectrum.unit == FrequencyUnit::Ppm;
  // Written as a negated comparison so that NaN is refused too. A spectrum in Hz without a range
  // needs no conversion and passes with any Larmour.
  if ((inPpm || range) && !(Larmour > 0)) {
    throw FitInputError(
        "converting ppm to Hz needs a positive spectrometer frequency in the spin-system file");
  }
  clearFloatErrors();
  // The range ends and the points in ppm go through the same rounding, so a point exactly at an
  // end compares equal and is kept. At 400 MHz, 2.5 ppm becomes 1000 Hz.
  auto toHz = [&](double ppm) { return storeChecked(static_cast<long double>(ppm) * Larmour); };
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  if (range) {
    low = toHz(std::min(range->fromPpm, range->toPpm));
    high = toHz(std::max(range->fromPpm, range->toPpm));
  }

  MeasuredRange kept;
  kept.unit = spectrum.unit;
  for (std::size_t i = 0; i < spectrum.x.size(); ++i) {
    const double hz = inPpm ? toHz(spectrum.x[i]) : spectrum.x[i];
    if (hz < low || hz > high) continue;
    // The three vectors grow together: one index means the same point in each.
    kept.x.push_back(spectrum.x[i]);
    kept.frequencies.push_back(hz);
    kept.values.push_back(spectrum.y[i]);
  }
  const std::string where = range ? describeRange(range->fromPpm, range->toPpm) : "the measured spectrum";
  // Tested apart from the minimum, so an empty selection is refused even when minimumPoints is 0.
  if (kept.values.empty()) throw FitInputError(where + " holds no measured points");
  if (kept.values.size() < minimumPoints) {
    throw FitInputError("the fit needs at least " + std::to_string(minimumPoints) + " measured points, " +
                        where + " holds " + std::to_string(kept.values.size()));
  }
  return kept;
}

void checkFrequencyUnit(const Spectrum& spectrum, const SpinSystemFile& system, const std::string& file) {
  // With nothing to compare, the check passes silently; the extremes dereferenced below need at
  // least one value.
  if (spectrum.x.empty() || system.n == 0 || !(system.Larmour > 0)) return;
  const auto [low, high] = std::minmax_element(system.shifts.begin(), system.shifts.end());
  const double linesFrom = *low * system.Larmour, linesTo = *high * system.Larmour;
  // The fixed 10 Hz leaves a margin when all sites share one shift. Lines at 1 and 3 ppm at 400
  // MHz span 400 to 1200 Hz; the margin is 800 / 5 + 10 = 170, so 230 to 1370 Hz counts as over
  // them.
  const double margin = (linesTo - linesFrom) / 5 + 10;
  // Named iterators rather than a structured binding, which Clang 14's lambdas cannot capture.
  const auto extremes = std::minmax_element(spectrum.x.begin(), spectrum.x.end());
  const auto first = extremes.first, last = extremes.second;
  const bool inPpm = spectrum.unit == FrequencyUnit::Ppm;
  // The spectrum's ends in Hz as read, and as they would be in the other unit.
  const double asRead = inPpm ? system.Larmour : 1, asOther = inPpm ? 1 : system.Larmour;
  const auto over = [&](double factor) {
    return *last * factor >= linesFrom - margin && *first * factor <= linesTo + margin;
  };
  // Refused only when the unit as read misses the lines and the other one meets them; a spectrum
  // that misses in both passes. With the lines above, values from 0 to 5 read as Hz end below 230,
  // but as ppm they reach 2000 Hz, so they are refused.
  if (over(asRead) || !over(asOther)) return;
  const auto range = [](double from, double to, const char* unit) {
    return significantText(from, 6) + " to " + significantText(to, 6) + " " + unit;
  };
  throw FitInputError(
      file + ": its frequencies run from " + range(*first, *last, inPpm ? "ppm" : "Hz") +
      ", away from the spin system's lines at " +
      (inPpm ? range(*low, *high, "ppm") : range(linesFrom, linesTo, "Hz")) + ", but as " +
      (inPpm ? "Hz" : "ppm") + " they lie over them: " +
      (inPpm ? "the file is in Hz; leave out --ppm, or state the unit in the file with a line '# Hz' at its head"
             : "the file is in ppm; give --ppm, or state the unit in the file with a line '# ppm' at its head"));
}

}  // namespace vorlamm
