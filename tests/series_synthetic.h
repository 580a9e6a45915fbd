#pragma once
// Synthetic temperature series for the tests of the series fit, made by a model written
// here and not by the code under test: two sites in exchange, the 2 x 2 system solved in
// closed form, rates from the Eyring equation with the constants written out again.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/spin_system.h"
#include "fit/series_fit.h"
#include "recording_notifier.h"

namespace series_test {

inline constexpr double kB = 1.380649e-23, hPlanck = 6.62607015e-34, NA = 6.02214076e23, Rgas = NA * kB;

// k(T) = (k_B T / h) exp(dS/R) exp(-dH/(R T)), dH in kJ/mol, dS in J/(mol K).
inline double eyringRate(double dH, double dS, double T) {
  return kB * T / hPlanck * std::exp(dS / Rgas) * std::exp(-dH * 1000 / (Rgas * T));
}

// Two sites 0.5 ppm (200 Hz) apart at 400 MHz, populations 0.4 and 0.6, T2 0.1 s (lines
// 3.2 Hz wide): the lines coalesce near a few hundred s^-1. Shifts at the series' mean
// temperature.
inline vorlamm::SpinSystemFile twoSites() { return {2, 400, {3.0, 3.5}, {0.4, 0.6}, {0.1, 0.1}, {1.0}}; }

// -10000 (1^T A^-1 P) of the two-site system at nu: real part absorption, imaginary part
// dispersion. A = R - i diag(2 pi (Ome_j - nu)), R with the forward rate k from site 1 to
// site 2, the reverse rate k P1/P2, and 1/T2' = 1/T2 + pi w.
inline std::complex<double> twoSiteLine(const vorlamm::SpinSystemFile& s, double k, double nu, double Ome1,
                                        double Ome2, double extraWidth) {
  using C = std::complex<double>;
  const double k12 = k * s.coefficients[0], k21 = k12 * s.P[0] / s.P[1];
  const double r1 = 1 / s.T2[0] + std::numbers::pi * extraWidth,
               r2 = 1 / s.T2[1] + std::numbers::pi * extraWidth;
  const C m00 = C(-r1 - k12, -2 * std::numbers::pi * (Ome1 - nu));
  const C m11 = C(-r2 - k21, -2 * std::numbers::pi * (Ome2 - nu));
  const C m01 = k21, m10 = k12;
  const C det = m00 * m11 - m01 * m10;
  return -10000.0 * ((m11 - m10) * s.P[0] + (m00 - m01) * s.P[1]) / det;
}

// What a synthetic series is made of.
struct SeriesTruth {
  double dH = 60;  // kJ/mol
  double dS = 5;   // J/(mol K)
  std::vector<double> temperatures = {270, 278, 286, 294, 302, 310, 318, 326};
  double drift1 = 0, drift2 = 0;  // ppm/K of each site about the mean temperature
  // Per spectrum, cycled: offset (Hz), extra width (Hz), phase (rad).
  std::vector<double> shifts = {0}, widths = {0}, phases = {0};
  double noise = 0.01;  // of the highest point of the scaled spectrum
  unsigned seed = 1;
  double from = 1000, to = 1600;  // Hz
  int points = 600;
};

inline double meanOf(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// The spectra of the series, each scaled and offset by its own amount, with Gaussian noise.
inline std::vector<vorlamm::SeriesSpectrum> makeSeries(const vorlamm::SpinSystemFile& s,
                                                       const SeriesTruth& t) {
  std::mt19937 random(t.seed);
  std::normal_distribution<double> gauss(0, 1);
  const double Tm = meanOf(t.temperatures);
  std::vector<vorlamm::SeriesSpectrum> series;
  for (std::size_t i = 0; i < t.temperatures.size(); ++i) {
    const double T = t.temperatures[i];
    const double k = eyringRate(t.dH, t.dS, T);
    const double offset = t.shifts[i % t.shifts.size()];
    const double width = t.widths[i % t.widths.size()];
    const double phase = t.phases[i % t.phases.size()];
    const double Ome1 = s.shifts[0] * s.Larmour + t.drift1 * (T - Tm) * s.Larmour + offset;
    const double Ome2 = s.shifts[1] * s.Larmour + t.drift2 * (T - Tm) * s.Larmour + offset;
    vorlamm::SeriesSpectrum spectrum;
    spectrum.file = std::string("T").append(std::to_string(static_cast<int>(T)));
    spectrum.temperature = T;
    std::vector<double> clean;
    for (int p = 0; p < t.points; ++p) {
      const double nu = t.from + (t.to - t.from) * p / (t.points - 1);
      const std::complex<double> z = twoSiteLine(s, k, nu, Ome1, Ome2, width);
      spectrum.frequencies.push_back(nu);
      spectrum.x.push_back(nu);
      clean.push_back(std::cos(phase) * z.real() + std::sin(phase) * z.imag());
    }
    const double scale = 0.5 + 0.1 * static_cast<double>(i), baseline = 3 - static_cast<double>(i);
    const double top = scale * *std::max_element(clean.begin(), clean.end());
    for (double v : clean) spectrum.values.push_back(scale * v + baseline + t.noise * top * gauss(random));
    series.push_back(std::move(spectrum));
  }
  return series;
}

// A small series, four temperatures of 300 points with 1 % noise, and its series fit
// without extras: what the Eyring line and the pictures are drawn from.
struct FittedSeries {
  std::vector<vorlamm::SeriesSpectrum> spectra;
  vorlamm::SeriesFitResult fit;
};

inline FittedSeries fittedSmallSeries() {
  SeriesTruth truth;
  truth.temperatures = {280, 295, 310, 325};
  truth.points = 300;
  FittedSeries result;
  result.spectra = makeSeries(twoSites(), truth);
  SilentNotifier silent;
  result.fit = vorlamm::fitSeries(twoSites(), result.spectra, vorlamm::SeriesOptions{}, silent);
  return result;
}

}  // namespace series_test
