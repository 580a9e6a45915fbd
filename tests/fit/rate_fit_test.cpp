// Fitting rates back from spectra the program computes at known rates: without noise to
// the last digits, with seeded noise within their standard errors, with the scale, the
// baseline, a frequency offset, an extra width and a zero-order phase to recover as well;
// each with the fast model and with the run's arithmetic, which must find the same rates.

#include "fit/rate_fit.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "core/spin_system.h"
#include "fit/lineshape_model.h"
#include "fit/scale_baseline.h"
#include "recording_notifier.h"
#include "reference_spectrum.h"
#include "spectra/spectrum_reader.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Two sites 0.5 ppm (200 Hz) apart at 400 MHz, equal populations, lines 3.2 Hz wide:
// the lines coalesce near pi 200 / sqrt(2) = 444 s^-1.
SpinSystemFile twoSites() { return {2, 400, {3.0, 3.5}, {0.5, 0.5}, {0.1, 0.1}, {1.0}}; }

// Sites at 480, 940 and 1240 Hz, populations 1:2:1; site 1 exchanges with both others.
SpinSystemFile threeSites() {
  return {3, 400, {1.2, 2.35, 3.1}, {0.25, 0.5, 0.25}, {0.5, 0.5, 0.4}, {1.0, 0.5, 0.0}};
}

std::vector<double> evenGrid(double from, double to, double step) {
  std::vector<double> grid;
  for (double nu = from; nu <= to; nu += step) grid.push_back(nu);
  return grid;
}

std::vector<double> gridFor(const SpinSystemFile& s) {
  return s.n == 2 ? evenGrid(900, 1700, 0.5) : evenGrid(300, 1450, 0.5);
}

// The phased spectrum cos(phi) Re S + sin(phi) Im S, S = -10000 * 1^T A(nu)^-1 P with
// A(nu) = R - i diag(2 pi (Ome_j - nu)), solved here with Eigen in the extended format:
// no kernel of the program takes part beyond the exchange matrix.
std::vector<double> phasedSpectrum(const SpinSystemFile& s, double rate, const std::vector<double>& nu,
                                   double phi) {
  using Complex = std::complex<long double>;
  const auto n = static_cast<Eigen::Index>(s.n);
  const std::vector<double> R = buildExchangeMatrix(s.n, s.P, s.T2, rate, s.coefficients);
  Eigen::Matrix<Complex, Eigen::Dynamic, 1> P(n);
  for (Eigen::Index j = 0; j < n; ++j) P(j) = s.P[static_cast<std::size_t>(j)];
  std::vector<double> values;
  for (double f : nu) {
    Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic> A(n, n);
    for (Eigen::Index r = 0; r < n; ++r) {
      for (Eigen::Index c = 0; c < n; ++c) A(r, c) = R[static_cast<std::size_t>(r * n + c)];
      const double Ome =
          static_cast<double>(static_cast<long double>(s.shifts[static_cast<std::size_t>(r)]) * s.Larmour);
      A(r, r) -= Complex(0, 2 * std::numbers::pi_v<long double> * (Ome - f));
    }
    const Complex S = -10000.0L * A.partialPivLu().solve(P).sum();
    values.push_back(static_cast<double>(std::cos(static_cast<long double>(phi)) * S.real() +
                                         std::sin(static_cast<long double>(phi)) * S.imag()));
  }
  return values;
}

// a S + b, plus Gaussian noise of `noise` times the largest value of a S when noise > 0.
std::vector<double> measuredFrom(const std::vector<double>& S, double a, double b, double noise,
                                 unsigned seed) {
  const double top = a * *std::max_element(S.begin(), S.end());
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, noise * top);
  std::vector<double> y;
  for (double s : S) y.push_back(a * s + b + (noise > 0 ? gauss(random) : 0));
  return y;
}

struct Fit {
  RateFitResult result;
  long notices = 0;
};

Fit fitWith(const SpinSystemFile& s, const std::vector<double>& nu, const std::vector<double>& y,
            const RateFitOptions& options) {
  RecordingNotifier notifier;
  LineshapeModel model(s, nu, notifier);
  Fit f{fitRate(model, y, options), 0};
  f.notices = static_cast<long>(notifier.notices.size());
  return f;
}

// The fit's cases run with either arithmetic.
class RateFit : public testing::TestWithParam<Arithmetic> {
 protected:
  // Fits with the arithmetic of the test's parameter.
  Fit fit(const SpinSystemFile& s, const std::vector<double>& nu, const std::vector<double>& y,
          RateFitOptions options) const {
    options.exact = GetParam() == Arithmetic::Exact;
    return fitWith(s, nu, y, options);
  }
};

INSTANTIATE_TEST_SUITE_P(Arithmetics, RateFit, testing::Values(Arithmetic::Fast, Arithmetic::Exact),
                         [](const testing::TestParamInfo<Arithmetic>& info) {
                           return info.param == Arithmetic::Fast ? "Fast" : "Exact";
                         });

TEST_P(RateFit, RecoversNoiseFreeRatesInEveryRegime) {
  struct Case {
    const char* name;
    SpinSystemFile system;
    double rate;
    std::optional<double> start;  // none: the scan over decades
  };
  const Case cases[] = {
      {"two sites, slow", twoSites(), 20, 80},
      {"two sites, coalescence", twoSites(), 444, 100},
      {"two sites, fast", twoSites(), 5000, std::nullopt},
      {"three sites, slow", threeSites(), 30, 5},
      {"three sites, coalescence", threeSites(), 800, std::nullopt},
      {"three sites, fast", threeSites(), 20000, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> nu = gridFor(c.system);
    const std::vector<double> y = measuredFrom(referenceSpectrum(c.system, c.rate, nu), 2.5, 30, 0, 0);
    RateFitOptions options;
    options.startRate = c.start;
    const Fit f = fit(c.system, nu, y, options);
    EXPECT_TRUE(f.result.converged) << f.result.solverMessage;
    EXPECT_NEAR(f.result.rate.value / c.rate, 1, 1e-6);
    EXPECT_NEAR(f.result.scale.value / 2.5, 1, 1e-6);
    EXPECT_NEAR(f.result.baseline.value, 30, 1e-6 * 2.5 * 1e4);
    EXPECT_EQ(f.result.points, nu.size());
    EXPECT_EQ(f.notices, 0);
    if (!c.start) {
      // The scan starts from the decade below or above the rate.
      EXPECT_NEAR(std::log10(f.result.startRate), std::log10(c.rate), 1.0);
    }
  }
}

TEST_P(RateFit, RecoversAnOffsetAndAnExtraWidth) {
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 250, nu, 1.75, 2.0), 0.8, -5, 0, 0);
  RateFitOptions options;
  options.startRate = 1000;
  options.freeShift = true;
  options.freeWidth = true;
  const Fit f = fit(s, nu, y, options);
  EXPECT_TRUE(f.result.converged) << f.result.solverMessage;
  EXPECT_NEAR(f.result.rate.value / 250, 1, 1e-6);
  ASSERT_TRUE(f.result.shift && f.result.width);
  EXPECT_NEAR(f.result.shift->value, 1.75, 1e-6);
  EXPECT_NEAR(f.result.width->value, 2.0, 1e-6);
  EXPECT_NEAR(f.result.scale.value / 0.8, 1, 1e-6);
}

TEST_P(RateFit, RecoversAZeroOrderPhase) {
  // Noise-free to the last digits, then with seeded noise within a few standard errors.
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const double phase = 20;  // degrees
  const std::vector<double> S = phasedSpectrum(s, 250, nu, phase * std::numbers::pi / 180);
  RateFitOptions options;
  options.startRate = 1000;
  options.freePhase = true;
  const Fit f = fit(s, nu, measuredFrom(S, 0.8, -5, 0, 0), options);
  EXPECT_TRUE(f.result.converged) << f.result.solverMessage;
  EXPECT_NEAR(f.result.rate.value / 250, 1, 1e-6);
  ASSERT_TRUE(f.result.phase.has_value());
  EXPECT_FALSE(f.result.shift || f.result.width);
  EXPECT_NEAR(f.result.phase->value, phase, 1e-6);
  EXPECT_NEAR(f.result.scale.value / 0.8, 1, 1e-6);
  EXPECT_LT(f.result.rmsResidual, 1e-6);

  for (unsigned seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Fit noisy = fit(s, nu, measuredFrom(S, 0.8, -5, 0.01, seed), options);
    EXPECT_TRUE(noisy.result.converged);
    ASSERT_TRUE(noisy.result.rate.error && noisy.result.phase && noisy.result.phase->error);
    EXPECT_LT(std::fabs(noisy.result.rate.value - 250), 4 * *noisy.result.rate.error);
    EXPECT_LT(std::fabs(noisy.result.phase->value - phase), 4 * *noisy.result.phase->error);
    EXPECT_LT(*noisy.result.phase->error, 1.0);  // degrees: an error that says something
  }
}

TEST_P(RateFit, SeededNoiseLeavesTheTrueRateWithinAFewStandardErrors) {
  struct Case {
    SpinSystemFile system;
    double rate;
  };
  const Case cases[] = {{twoSites(), 60}, {twoSites(), 444}, {threeSites(), 800}};
  for (const Case& c : cases) {
    const std::vector<double> nu = gridFor(c.system);
    const std::vector<double> S = referenceSpectrum(c.system, c.rate, nu);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(c.system.n) + " sites, k = " + std::to_string(c.rate) + ", seed " +
                   std::to_string(seed));
      RateFitOptions options;
      options.startRate = c.rate * 3;
      const Fit f = fit(c.system, nu, measuredFrom(S, 1.3, 4, 0.01, seed), options);
      EXPECT_TRUE(f.result.converged);
      ASSERT_TRUE(f.result.rate.error.has_value());
      EXPECT_LT(std::fabs(f.result.rate.value - c.rate), 4 * *f.result.rate.error);
      EXPECT_LT(*f.result.rate.error, 0.05 * c.rate);  // an error that says something
    }
  }
}

// The "done when" case: a scaled, offset two-site spectrum with 0.5 % noise, fitted from a
// start six times too low.
TEST_P(RateFit, NoisyScaledOffsetTwoSiteSpectrumFromSixTimesTooLow) {
  const SpinSystemFile s = twoSites();
  const double trueRate = 300;
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, trueRate, nu), 3.7, 12, 0.005, 2024);
  RateFitOptions options;
  options.startRate = trueRate / 6;
  const Fit f = fit(s, nu, y, options);
  EXPECT_TRUE(f.result.converged) << f.result.solverMessage;
  EXPECT_NEAR(f.result.rate.value / trueRate, 1, 0.02);
  ASSERT_TRUE(f.result.rate.error.has_value());
  EXPECT_LT(std::fabs(f.result.rate.value - trueRate), 3 * *f.result.rate.error);
  EXPECT_NEAR(f.result.scale.value / 3.7, 1, 0.02);
}

TEST_P(RateFit, StandardErrorsCountScaleAndBaselineAsParameters) {
  // The covariance of (ln k, a, b) built here from the Jacobian of y - a S(k) - b, with
  // the variance RSS / (m - 3): the rate's error must match it, correlations included.
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 150, nu), 2, 7, 0.01, 99);
  RateFitOptions options;
  options.startRate = 100;
  const Fit f = fit(s, nu, y, options);
  ASSERT_TRUE(f.result.converged);

  const double k = f.result.rate.value, a = f.result.scale.value;
  const double h = 1e-5;
  const std::vector<double> S = referenceSpectrum(s, k, nu);
  const std::vector<double> up = referenceSpectrum(s, k * std::exp(h), nu);
  const std::vector<double> down = referenceSpectrum(s, k * std::exp(-h), nu);
  Eigen::Matrix<long double, 3, 3> normal = Eigen::Matrix<long double, 3, 3>::Zero();
  long double rss = 0;
  for (std::size_t i = 0; i < nu.size(); ++i) {
    const Eigen::Matrix<long double, 3, 1> column(a * (up[i] - down[i]) / (2 * h), S[i], 1);
    normal += column * column.transpose();
    rss += f.result.residuals[i] * static_cast<long double>(f.result.residuals[i]);
  }
  const Eigen::Matrix<long double, 3, 3> inv = normal.inverse();
  const long double variance = rss / static_cast<long double>(nu.size() - 3);
  ASSERT_TRUE(f.result.logRateError && f.result.scale.error && f.result.baseline.error);
  EXPECT_NEAR(*f.result.logRateError / std::sqrt(static_cast<double>(inv(0, 0) * variance)), 1, 1e-3);
  EXPECT_NEAR(*f.result.scale.error / std::sqrt(static_cast<double>(inv(1, 1) * variance)), 1, 1e-3);
  EXPECT_NEAR(*f.result.baseline.error / std::sqrt(static_cast<double>(inv(2, 2) * variance)), 1, 1e-3);
  EXPECT_NEAR(*f.result.rate.error, k * *f.result.logRateError, 1e-12 * k);
}

TEST_P(RateFit, StoppedEarlyItReportsItsBestPoint) {
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 444, nu), 1, 0, 0, 0);
  RateFitOptions options;
  options.startRate = 5;
  options.maxIterations = 1;
  const Fit f = fit(s, nu, y, options);
  EXPECT_FALSE(f.result.converged);
  EXPECT_EQ(f.result.iterations, 1);

  RateFitOptions atStart;
  atStart.startRate = 5;
  atStart.maxIterations = 0;  // no step at all: the fit of the starting point
  const Fit start = fit(s, nu, y, atStart);
  EXPECT_LT(f.result.rmsResidual, start.result.rmsResidual);
}

// Records the iterations it is told of and asks the fit to stop after `stopAfter` of them.
class StoppingProgress final : public FitProgress {
 public:
  explicit StoppingProgress(int stopAfter) : stopAfter_(stopAfter) {}
  void iterationDone(int iteration, double cost) override {
    iterations.push_back(iteration);
    costs.push_back(cost);
    if (static_cast<int>(iterations.size()) >= stopAfter_) cancel();
  }
  std::vector<int> iterations;
  std::vector<double> costs;

 private:
  int stopAfter_;
};

TEST_P(RateFit, ReportsEachIterationAndStopsWhenAsked) {
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 444, nu), 1, 0, 0, 0);
  RateFitOptions options;
  options.startRate = 5;
  options.freeShift = true;

  StoppingProgress watching(1000);
  options.progress = &watching;
  const Fit done = fit(s, nu, y, options);
  ASSERT_GE(watching.iterations.size(), 3u);
  EXPECT_EQ(watching.iterations.front(), 0);  // the starting point comes first
  // The trust region never accepts a step that raises the cost of the minimisation.
  EXPECT_LE(watching.costs.back(), watching.costs.front());
  EXPECT_NEAR(done.result.rate.value, 444, 444 * 1e-6);

  StoppingProgress stopping(2);
  options.progress = &stopping;
  EXPECT_THROW(fit(s, nu, y, options), FitCancelled);
  EXPECT_EQ(stopping.iterations.size(), 2u);

  // Asked before it starts, even the decade scan stops.
  StoppingProgress before(1);
  before.cancel();
  RateFitOptions scanning;
  scanning.progress = &before;
  EXPECT_THROW(fit(s, nu, y, scanning), FitCancelled);
  EXPECT_TRUE(before.iterations.empty());
}

TEST(LineshapeModel, EitherArithmeticIsTheRunsSpectrum) {
  // The run's XY output of the three-site example (rate 564.67, -10 to 10 ppm, 1000
  // points) against the model at the file's frequencies: equal to the file's 3 decimals.
  const Spectrum run = readSpectrumFile(fixturePath("examples/three_sites.xy.dat"), false);
  RecordingNotifier notifier;
  for (Arithmetic arithmetic : {Arithmetic::Fast, Arithmetic::Exact}) {
    SCOPED_TRACE(arithmetic == Arithmetic::Fast ? "fast" : "exact");
    LineshapeModel model(readSpinSystemFile(examplePath("three_sites.dat")), run.x, notifier, arithmetic);
    std::vector<double> values(run.x.size());
    model.compute({564.67, 0, 0, {}}, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The file's frequencies carry 7 decimals, which moves a value by far less than 1e-5.
      EXPECT_NEAR(values[i], run.y[i], 0.0005 + 1e-5) << "at " << run.x[i] << " Hz";
    }
  }
}

TEST(LineshapeModel, APhaseMixesInTheDispersionOfEitherArithmetic) {
  // Against the extended-format solve of the test: 90 degrees is the dispersion alone,
  // positive on the high-frequency side of a line; -30 degrees a mixture.
  const SpinSystemFile s = threeSites();
  const std::vector<double> nu = gridFor(s);
  RecordingNotifier notifier;
  for (Arithmetic arithmetic : {Arithmetic::Fast, Arithmetic::Exact}) {
    for (double degrees : {90.0, -30.0}) {
      SCOPED_TRACE(std::string(arithmetic == Arithmetic::Fast ? "fast, " : "exact, ") +
                   std::to_string(degrees) + " degrees");
      const double phi = degrees * std::numbers::pi / 180;
      const std::vector<double> expected = phasedSpectrum(s, 600, nu, phi);
      LineshapeModel model(s, nu, notifier, arithmetic);
      std::vector<double> values(nu.size());
      ModelParameters p;
      p.rate = 600;
      p.phase = phi;
      model.compute(p, values);
      const double peak = *std::max_element(expected.begin(), expected.end());
      for (std::size_t i = 0; i < nu.size(); ++i) ASSERT_NEAR(values[i], expected[i], 1e-9 * peak) << nu[i];
    }
  }
  // The dispersion of the line at 480 Hz rises through zero at its centre.
  const std::vector<double> dispersion = phasedSpectrum(s, 0, {479, 481}, std::numbers::pi / 2);
  EXPECT_LT(dispersion[0], 0);
  EXPECT_GT(dispersion[1], 0);
  EXPECT_TRUE(notifier.notices.empty());
}

TEST(LineshapeModel, TheExactArithmeticStopsWhenAskedAndOtherwiseComputesEveryBlock) {
  // 1000 points span several blocks; the values are those of one computation over all.
  const SpinSystemFile s = threeSites();
  const std::vector<double> nu = evenGrid(300, 799.5, 0.5);
  RecordingNotifier notifier;
  LineshapeModel model(s, nu, notifier);
  std::vector<double> values(nu.size(), -1);
  FitProgress progress;
  model.computeExact({600, 0, 0, {}}, values, &progress);
  EXPECT_EQ(values, referenceSpectrum(s, 600, nu));
  progress.cancel();
  EXPECT_THROW(model.computeExact({600, 0, 0, {}}, values, &progress), FitCancelled);
}

TEST(FastAndExactFits, FindTheSameRateToAMillionth) {
  struct Case {
    const char* name;
    SpinSystemFile system;
    double rate;
    double noise;
    RateFitOptions options;
  };
  RateFitOptions fromScan;
  RateFitOptions fromAbove;
  fromAbove.startRate = 2000;
  RateFitOptions everythingFree;
  everythingFree.startRate = 1000;
  everythingFree.freeShift = true;
  everythingFree.freeWidth = true;
  const Case cases[] = {
      {"two sites, slow, noise-free", twoSites(), 20, 0, fromScan},
      {"two sites, coalescence, noisy", twoSites(), 444, 0.01, fromAbove},
      {"two sites, fast, noisy", twoSites(), 5000, 0.01, fromScan},
      {"two sites, shift and width free, noisy", twoSites(), 250, 0.005, everythingFree},
      {"three sites, coalescence, noise-free", threeSites(), 800, 0, fromScan},
      {"three sites, fast, noisy", threeSites(), 20000, 0.01, fromScan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> nu = gridFor(c.system);
    const std::vector<double> y =
        measuredFrom(referenceSpectrum(c.system, c.rate, nu, 1.5, 0.5), 2, 3, c.noise, 7);
    RateFitOptions exact = c.options;
    exact.exact = true;
    const Fit fast = fitWith(c.system, nu, y, c.options);
    const Fit slow = fitWith(c.system, nu, y, exact);
    EXPECT_TRUE(fast.result.converged) << fast.result.solverMessage;
    EXPECT_TRUE(slow.result.converged) << slow.result.solverMessage;
    std::printf("%-40s  fast %.10g  exact %.10g  relative difference %.2g\n", c.name, fast.result.rate.value,
                slow.result.rate.value, fast.result.rate.value / slow.result.rate.value - 1);
    EXPECT_NEAR(fast.result.rate.value / slow.result.rate.value, 1, 1e-6);
    EXPECT_NEAR(fast.result.rmsResidual / slow.result.rmsResidual, 1, 1e-6);
  }
}

TEST(FastFit, ReportsTheExactModelsFittedValuesAndResiduals) {
  // The fast fit's fitted values, residuals and RMS are those of the core stages at the
  // fitted rate, to the last bit.
  const SpinSystemFile s = threeSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 700, nu), 1.7, 2, 0.01, 11);
  RecordingNotifier notifier;
  LineshapeModel model(s, nu, notifier);
  RateFitOptions options;
  options.startRate = 300;
  const RateFitResult result = fitRate(model, y, options);
  ASSERT_TRUE(result.converged) << result.solverMessage;
  EXPECT_EQ(model.arithmetic(), Arithmetic::Fast);

  const std::vector<double> S = referenceSpectrum(s, result.rate.value, nu);
  const ScaleAndBaseline linear = fitScaleAndBaseline(S, y);
  std::vector<double> residuals(nu.size());
  const double sumOfSquares = residualsOf(S, y, linear, residuals);
  EXPECT_EQ(result.scale.value, linear.scale);
  EXPECT_EQ(result.baseline.value, linear.baseline);
  EXPECT_EQ(result.residuals, residuals);
  EXPECT_EQ(result.rmsResidual, std::sqrt(sumOfSquares / static_cast<double>(nu.size())));
  for (std::size_t i = 0; i < nu.size(); ++i) EXPECT_DOUBLE_EQ(result.fitted[i], y[i] - residuals[i]);
}

TEST(RateFitArithmetic, IteratesOnTheOneAskedForAndLeavesTheModelsAsItWas) {
  const SpinSystemFile s = twoSites();
  const std::vector<double> nu = gridFor(s);
  const std::vector<double> y = measuredFrom(referenceSpectrum(s, 150, nu), 1, 0, 0.01, 3);
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    RecordingNotifier notifier;
    LineshapeModel model(s, nu, notifier);
    RateFitOptions options;
    options.startRate = 100;
    options.exact = exact;
    const RateFitResult result = fitRate(model, y, options);
    EXPECT_GT(result.evaluations, 10);
    // The fast fit computes only its reported spectrum exactly.
    EXPECT_EQ(model.exactEvaluations(), exact ? result.evaluations : 1);
    EXPECT_EQ(model.arithmetic(), Arithmetic::Fast);
  }
}

}  // namespace
