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
#include "closed_forms.h"
#include "fit/series_fit.h"
#include "recording_notifier.h"

namespace series_test {

inline constexpr double kB = static_cast<double>(closed_forms::kBoltzmann),
                        hPlanck = static_cast<double>(closed_forms::kPlanck),
                        Rgas = static_cast<double>(closed_forms::kGas);

// k(T) of the Eyring equation, dH in kJ/mol, dS in J/(mol K).
inline double eyringRate(double dH, double dS, double T) {
  return static_cast<double>(closed_forms::eyringRate(dH, dS, T));
}

// Two sites 0.5 ppm (200 Hz) apart at 400 MHz, populations 0.4 and 0.6, T2 0.1 s (lines
// 3.2 Hz wide): the lines coalesce near a few hundred s^-1. Shifts at the series' mean
// temperature.
inline vorlamm::SpinSystemFile twoSites() {
  vorlamm::SpinSystemFile s;
  s.n = 2;
  s.Larmour = 400;
  s.shifts = {3.0, 3.5};
  s.P = {0.4, 0.6};
  s.T2 = {0.1, 0.1};
  s.coefficients = {1.0};
  return s;
}

// -10000 (1^T A^-1 P) of the two-site system at nu with its sites at Ome1 and Ome2 Hz and
// both lines widened by extraWidth Hz: real part absorption, imaginary part dispersion.
inline std::complex<double> twoSiteLine(const vorlamm::SpinSystemFile& s, double k, double nu, double Ome1,
                                        double Ome2, double extraWidth) {
  const closed_forms::TwoSites<double> sites{Ome1, Ome2, s.P[0], s.P[1], s.T2[0], s.T2[1]};
  return closed_forms::twoSiteValue(sites, k * s.coefficients[0], nu, extraWidth);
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
