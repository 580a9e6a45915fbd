// The fits on coupled spin systems: the rate of a noisy AB spectrum and the activation
// parameters of a noisy AB series, both made by the closed form of an AB system in mutual
// exchange written here, are found within three standard errors; with every J = 0 the
// fit's model of a coupled system is the uncoupled model of its spins as sites; the
// workbench's model curve of a coupled system is the closed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "closed_forms.h"
#include "fit/coupled_model.h"
#include "fit/lineshape_model.h"
#include "fit/model_curve.h"
#include "fit/rate_fit.h"
#include "fit/series_fit.h"
#include "recording_notifier.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

// The AB system of the tests: 3.10 and 3.30 ppm at 400 MHz (80 Hz apart), J = -12.5 Hz,
// T2 0.3 s, A <-> B at the rate.
constexpr double kPpmA = 3.10, kPpmB = 3.30, kJ = -12.5, kT2 = 0.3, kMhz = 400;

CoupledSystem abSystem(double j = kJ) {
  CoupledSystem s;
  s.title = "AB";
  s.mhz = kMhz;
  CoupledSpecies ab;
  ab.name = "ab";
  ab.population = 1;
  ab.t2 = kT2;
  ab.spins = {{"A", kPpmA}, {"B", kPpmB}};
  ab.couplings = {{0, 1, j, false}};
  s.species.push_back(ab);
  s.exchanges.push_back({0, 0, {1, 0}, 1.0});
  return s;
}

// The AB closed form: the sum over s = +-1 of
//   1 / [R2 + i 2pi (m - nu) + pi^2 D^2 / (R2 + 2k + i 2pi (m - nu - s J))],
// m the mean and D the difference of the two frequencies, R2 = 1/T2 + pi w with an extra
// width w, every frequency moved by `offset`. Its real part is the absorption; the
// imaginary part has the sign of the models' dispersion (the line of one spin at nu0 is
// 1 / (R2 + i 2pi (nu0 - nu))). The area of the absorption is 1.
Complex abLine(double k, double nu, double offset = 0, double width = 0, double moveA = 0, double moveB = 0) {
  const double nuA = kPpmA * kMhz + offset + moveA, nuB = kPpmB * kMhz + offset + moveB;
  const double mean = (nuA + nuB) / 2, delta = nuB - nuA, R2 = 1 / kT2 + kPi * width;
  Complex sum = 0;
  for (int s : {-1, 1}) {
    const Complex inner(R2 + 2 * k, 2 * kPi * (mean - nu - s * kJ));
    sum += 1.0 / (Complex(R2, 2 * kPi * (mean - nu)) + kPi * kPi * delta * delta / inner);
  }
  return sum;
}

// How a spectrum of the tests is made: its rate and extras, scale and baseline, Gaussian
// noise as a fraction of the highest point of the scaled spectrum.
struct Making {
  double rate = 0;
  double offset = 0, width = 0, phase = 0;  // Hz, Hz, radians
  double scale = 1, baseline = 0;
  double noise = 0.01;
  unsigned seed = 1;
  double moveA = 0, moveB = 0;  // Hz, of A alone and of B alone
};

// 601 points from 100 Hz below A to 100 Hz above B.
std::vector<double> abGrid() {
  std::vector<double> nu;
  const double from = kPpmA * kMhz - 100, to = kPpmB * kMhz + 100;
  for (int i = 0; i <= 600; ++i) nu.push_back(from + (to - from) * i / 600);
  return nu;
}

std::vector<double> abSpectrum(const std::vector<double>& nu, const Making& m) {
  std::vector<double> clean;
  for (double f : nu) {
    const Complex z = abLine(m.rate, f, m.offset, m.width, m.moveA, m.moveB);
    clean.push_back(m.scale * (std::cos(m.phase) * z.real() + std::sin(m.phase) * z.imag()));
  }
  const double top = *std::max_element(clean.begin(), clean.end());
  std::mt19937 random(m.seed);
  std::normal_distribution<double> gauss(0, 1);
  for (double& v : clean) v += m.baseline + m.noise * top * gauss(random);
  return clean;
}

double sigmasOff(const FittedValue& fitted, double truth) {
  EXPECT_TRUE(fitted.error.has_value());
  return fitted.error ? std::fabs(fitted.value - truth) / *fitted.error : 1e300;
}

TEST(CoupledFit, TheSitesOfACoupledSystemAreItsSpinsWeighedAsTheCoupledModelWeighsThem) {
  CoupledSystem s;
  s.mhz = 300;
  CoupledSpecies x{"X", 2, 0.2, {{"a", 1.0}, {"b", 1.5}, {"c", 2.2}}, {}};
  CoupledSpecies y{"Y", 1, 0.05, {{"a", 1.1}, {"b", 2.4}, {"c", 1.9}}, {}};
  s.species = {x, y};
  s.exchanges.push_back({0, 1, {0, 2, 1}, 0.7});
  const SpinSystemFile sites = coupledSpinSystem(s);
  EXPECT_EQ(sites.n, 6);
  EXPECT_EQ(sites.Larmour, 300);
  EXPECT_EQ(sites.shifts, (std::vector<double>{1.0, 1.5, 2.2, 1.1, 2.4, 1.9}));
  // Populations 2 and 1 over 2 x 3 + 1 x 3 spin weights.
  const std::vector<double> P = {2.0 / 9, 2.0 / 9, 2.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9};
  for (std::size_t j = 0; j < P.size(); ++j) EXPECT_DOUBLE_EQ(sites.P[j], P[j]) << j;
  EXPECT_EQ(sites.T2, (std::vector<double>{0.2, 0.2, 0.2, 0.05, 0.05, 0.05}));
  EXPECT_EQ(sites.coefficients, std::vector<double>(15, 0.0));
  ASSERT_TRUE(sites.coupled);
  EXPECT_EQ(sites.coupled->species.size(), 2u);

  // The AB example read from its file: two spins of one species, half each.
  const std::optional<SpinSystemFile> read = readCoupledSpinSystem(examplePath("coupled/ab_flip.toml"));
  ASSERT_TRUE(read);
  const SpinSystemFile& ab = *read;
  EXPECT_EQ(ab.Larmour, 400);
  EXPECT_EQ(ab.shifts, (std::vector<double>{3.10, 3.30}));
  EXPECT_EQ(ab.P, (std::vector<double>{0.5, 0.5}));
  ASSERT_TRUE(ab.coupled);
  EXPECT_EQ(ab.coupled->species.front().couplings.front().j, -12.5);
  // A spin-system file is not read here.
  EXPECT_FALSE(readCoupledSpinSystem(examplePath("two_site_coalescence.dat")));
}

TEST(CoupledFit, WithoutCouplingsTheFitsModelIsThatOfTheSpinsAsSites) {
  // AB with J = 0 is two sites of equal population exchanging at k: the uncoupled model,
  // with every quantity a fit varies.
  const SpinSystemFile coupled = coupledSpinSystem(abSystem(0));
  const SpinSystemFile sites{2, kMhz, {kPpmA, kPpmB}, {0.5, 0.5}, {kT2, kT2}, {1.0}, nullptr};
  const std::vector<double> nu = abGrid();
  SilentNotifier silent;
  LineshapeModel coupledModel(coupled, nu, silent), sitesModel(sites, nu, silent);
  struct Case {
    const char* name;
    ModelParameters p;
  };
  const Case cases[] = {
      {"slow", {5, 0, 0, {}, 0}},
      {"coalescing, offset", {170, 2.5, 0, {}, 0}},
      {"fast, extra width", {3000, 0, 1.5, {}, 0}},
      {"phased, narrowed", {60, -1, -0.4, {}, 0.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a(nu.size()), b(nu.size());
    coupledModel.compute(c.p, a);
    sitesModel.compute(c.p, b);
    const double peak = *std::max_element(b.begin(), b.end());
    for (std::size_t i = 0; i < nu.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9 * peak) << nu[i];
    // The exact arithmetic of a coupled system is its one model.
    coupledModel.computeExact(c.p, b);
    EXPECT_EQ(a, b);
  }
}

TEST(CoupledFit, TheWorkbenchsModelCurveOfACoupledSystemIsItsSpectrum) {
  // The closed form's area is 1, the model's 10000 / 2.
  const std::vector<double> nu = abGrid();
  const SpinSystemFile system = coupledSpinSystem(abSystem());
  for (double k : {0.0, 30.0, 177.7, 5000.0}) {
    SCOPED_TRACE(k);
    const std::vector<double> curve = computeModelCurve(system, k, nu);
    std::vector<double> expected;
    for (double f : nu) expected.push_back(5000 * abLine(k, f).real());
    const double peak = *std::max_element(expected.begin(), expected.end());
    for (std::size_t i = 0; i < nu.size(); ++i) ASSERT_NEAR(curve[i], expected[i], 1e-9 * peak) << nu[i];
  }
}

TEST(CoupledFit, RateOfANoisyAbSpectrumIsFoundWithinThreeStandardErrors) {
  struct Case {
    const char* name;
    Making making;
    bool extras = false;  // offset, width and phase free
    bool exact = false;
  };
  const Case cases[] = {
      {"slow", {4, 0, 0, 0, 2.0, 0.1, 0.01, 1}},
      {"near coalescence", {150, 0, 0, 0, 0.7, -0.2, 0.01, 2}},
      {"fast", {2500, 0, 0, 0, 3.0, 0.0, 0.01, 3}},
      {"with offset, width and phase", {60, 1.8, 0.7, 0.12, 1.5, 0.05, 0.01, 4}, true},
      {"exact arithmetic asked for", {40, 0, 0, 0, 1.0, 0.0, 0.01, 5}, false, true},
  };
  const std::vector<double> nu = abGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> measured = abSpectrum(nu, c.making);
    SilentNotifier silent;
    LineshapeModel model(coupledSpinSystem(abSystem()), nu, silent);
    RateFitOptions options;
    options.freeShift = options.freeWidth = options.freePhase = c.extras;
    options.exact = c.exact;
    const RateFitResult fit = fitRate(model, measured, options);
    EXPECT_TRUE(fit.converged) << fit.solverMessage;
    EXPECT_FALSE(fit.rateAtLimit);
    EXPECT_LT(sigmasOff(fit.rate, c.making.rate), 3);
    // An error that says something: the data fix the rate to a few per cent.
    ASSERT_TRUE(fit.rate.error);
    EXPECT_LT(*fit.rate.error, 0.1 * c.making.rate);
    // The scale of an area-1 line against the model's area 10000 / 2.
    EXPECT_LT(sigmasOff(fit.scale, c.making.scale / 5000), 3);
    if (c.extras) {
      ASSERT_TRUE(fit.shift && fit.width && fit.phase);
      EXPECT_LT(sigmasOff(*fit.shift, c.making.offset), 3);
      EXPECT_LT(sigmasOff(*fit.width, c.making.width), 3);
      EXPECT_LT(sigmasOff(*fit.phase, c.making.phase * 180 / kPi), 3);
    }
  }
}

// The spectra of an AB series at Eyring rates, each with its own scale and baseline, A and
// B drifting by `driftA` and `driftB` ppm/K from their shifts at the lowest temperature.
std::vector<SeriesSpectrum> abSeries(double dH, double dS, const std::vector<double>& temperatures,
                                     unsigned seed, double driftA = 0, double driftB = 0) {
  const std::vector<double> nu = abGrid();
  std::vector<SeriesSpectrum> series;
  for (std::size_t i = 0; i < temperatures.size(); ++i) {
    const double T = temperatures[i];
    SeriesSpectrum s;
    s.file = std::to_string(static_cast<int>(T));
    s.file.insert(s.file.begin(), 'T');  // not "T" + ...: GCC 12 warns falsely of an overlapping copy
    s.temperature = T;
    s.x = nu;
    s.frequencies = nu;
    Making m;
    m.rate = static_cast<double>(closed_forms::eyringRate(dH, dS, T));
    m.scale = 0.5 + 0.1 * static_cast<double>(i);
    m.baseline = 0.02 * static_cast<double>(i);
    m.seed = seed * 100 + static_cast<unsigned>(i);
    m.moveA = driftA * (T - temperatures.front()) * kMhz;
    m.moveB = driftB * (T - temperatures.front()) * kMhz;
    s.values = abSpectrum(nu, m);
    series.push_back(std::move(s));
  }
  return series;
}

TEST(CoupledFit, SeriesOfNoisyAbSpectraGivesTheActivationParametersWithinThreeStandardErrors) {
  // From about 20 s^-1 at 270 K to about 2800 s^-1 at 326 K: through coalescence.
  const double dH = 60, dS = 5;
  const std::vector<double> temperatures = {270, 278, 286, 294, 302, 310, 318, 326};
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const std::vector<SeriesSpectrum> series = abSeries(dH, dS, temperatures, seed);
    SilentNotifier silent;
    const SeriesFitResult fit = fitSeries(coupledSpinSystem(abSystem()), series, SeriesOptions{}, silent);
    EXPECT_TRUE(fit.converged) << fit.solverMessage;
    EXPECT_LT(sigmasOff(fit.dH, dH), 3);
    EXPECT_LT(sigmasOff(fit.dS, dS), 3);
    ASSERT_TRUE(fit.dH.error && fit.dS.error);
    EXPECT_LT(*fit.dH.error, 1.0);
    EXPECT_LT(*fit.dS.error, 3.0);
    for (std::size_t i = 0; i < series.size(); ++i) {
      const double k = static_cast<double>(closed_forms::eyringRate(dH, dS, temperatures[i]));
      EXPECT_LT(sigmasOff(fit.spectra[i].rate, k), 3) << series[i].file;
    }
    // A fit to the noise.
    EXPECT_NEAR(fit.chiSquarePerPoint, 1, 0.15);
  }
}

TEST(CoupledFit, ADriftingSeriesFromShiftsReadAtTheLowestTemperatureGivesActivationAndDrifts) {
  // A moves up by 0.3 Hz/K and B down by 0.15 Hz/K: the 80 Hz of the file at 270 K are
  // 55 Hz at 326 K.
  const double dH = 60, dS = 5, driftA = 0.00075, driftB = -0.000375;
  const std::vector<double> temperatures = {270, 278, 286, 294, 302, 310, 318, 326};
  const std::vector<SeriesSpectrum> series = abSeries(dH, dS, temperatures, 3, driftA, driftB);
  SeriesOptions options;
  options.free.drift = true;
  SilentNotifier silent;
  const SeriesFitResult fit = fitSeries(coupledSpinSystem(abSystem()), series, options, silent);
  EXPECT_TRUE(fit.converged) << fit.solverMessage;
  EXPECT_EQ(fit.shiftsAt, 270);
  EXPECT_LT(sigmasOff(fit.dH, dH), 3);
  EXPECT_LT(sigmasOff(fit.dS, dS), 3);
  ASSERT_EQ(fit.drift.size(), 2u);
  EXPECT_LT(sigmasOff(fit.drift[0], driftA), 3);
  EXPECT_LT(sigmasOff(fit.drift[1], driftB), 3);
  ASSERT_EQ(fit.siteShifts.size(), 2u);
  EXPECT_LT(sigmasOff(fit.siteShifts[0], kPpmA), 3);
  EXPECT_LT(sigmasOff(fit.siteShifts[1], kPpmB), 3);
  EXPECT_NEAR(fit.chiSquarePerPoint, 1, 0.15);

  // With the shifts held at the file's, the same data do not fit.
  const SeriesFitResult fixed = fitSeries(coupledSpinSystem(abSystem()), series, SeriesOptions{}, silent);
  EXPECT_GT(fixed.chiSquarePerPoint, 5);
}

}  // namespace
