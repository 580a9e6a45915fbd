// The series fit on synthetic series made by the test's own two-site model: activation
// parameters back from noise-free and noisy series, drifting shifts with and without the
// drift, the per-spectrum extras and their errors against the test's own covariance of
// the whole series, the two-step line without rates at a limit, covariance errors against
// the Monte-Carlo spread, the Monte Carlo's percentiles, and Monte Carlo that gives the
// same numbers on any number of threads.

#include "fit/series_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>
#include <complex>
#include <numbers>

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "core/notifier.h"
#include "core/thread_budget.h"
#include "fit/series_activation.h"
#include "fit/series_model.h"
#include "fit/rate_fit.h"
#include "fit/series_monte_carlo.h"
#include "fit/series_noise.h"
#include "fit/series_shift_start.h"
#include "fit/series_start.h"
#include "fit/series_warnings.h"
#include "series_synthetic.h"

using namespace vorlamm;
using namespace series_test;

namespace {

SeriesFitResult fitSynthetic(const std::vector<SeriesSpectrum>& series, SeriesFreedoms free,
                             ThreadBudget* budget = nullptr) {
  SeriesOptions options;
  options.free = free;
  options.budget = budget;
  SilentNotifier notifier;
  return fitSeries(twoSites(), series, options, notifier);
}

// |value - truth| in units of the value's own standard error.
double sigmasOff(const FittedValue& v, double truth) { return std::fabs(v.value - truth) / v.error.value(); }

TEST(SeriesActivation, ThetaGivesTheEyringEquationsClosedForms) {
  const double dH = 62.5, dS = -12.0, Tm = 300;
  const ActivationModel model(Tm);
  // The Eyring line of dH and dS: slope -dH/R, intercept ln(k_B/h) + dS/R.
  const std::array<double, 2> theta =
      model.fromEyringLine(-dH * 1000 / Rgas, std::log(kB / hPlanck) + dS / Rgas);
  EXPECT_NEAR(model.enthalpy(theta).value, dH, 1e-9);
  EXPECT_NEAR(model.entropy(theta).value, dS, 1e-9);
  for (double T : {250.0, 298.15, 340.0}) {
    SCOPED_TRACE(T);
    EXPECT_NEAR(std::exp(model.logRate(theta, T).value) / eyringRate(dH, dS, T), 1, 1e-12);
    EXPECT_NEAR(model.freeEnergy(theta, T).value, dH - T * dS / 1000, 1e-9);
  }
  // The gradients are those of the closed forms: a covariance of theta maps linearly.
  const ThetaCovariance unitG = {1, 0, 0, 0}, unitC = {0, 0, 0, 1};
  EXPECT_NEAR(covarianceOf(model.entropy(theta), model.entropy(theta), unitG), Rgas * Rgas, 1e-9);
  EXPECT_NEAR(covarianceOf(model.enthalpy(theta), model.enthalpy(theta), unitC),
              std::pow(Rgas * Tm / 1000, 2), 1e-12);
}

TEST(SeriesLayout, DriftAboutTheMeanUsesOrthonormalDriftsThatSumToZero) {
  for (int sites : {2, 3, 6}) {
    SCOPED_TRACE(sites);
    const SeriesLayout absolute({false, false, false, true}, sites);
    EXPECT_EQ(absolute.driftSize(), sites);
    const SeriesLayout relative({true, false, false, true}, sites);
    ASSERT_EQ(relative.driftSize(), sites - 1);
    for (int a = 0; a < sites - 1; ++a) {
      double sum = 0;
      for (int j = 0; j < sites; ++j) sum += relative.driftBasis(j, a);
      EXPECT_NEAR(sum, 0, 1e-15);
      for (int b = 0; b < sites - 1; ++b) {
        double dot = 0;
        for (int j = 0; j < sites; ++j) dot += relative.driftBasis(j, a) * relative.driftBasis(j, b);
        EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-15);
      }
    }
  }
  const SeriesLayout extras({true, true, true, false}, 2);
  EXPECT_EQ(extras.extrasSize(), 3);
  EXPECT_EQ(parametersPerSpectrum({true, false, true, true}), 4);
}

TEST(SeriesFit, NoiseFreeSeriesWithEveryExtraIsFittedBackExactly) {
  SeriesTruth truth;
  truth.noise = 0;
  truth.temperatures = {270, 282, 294, 306, 318, 330};
  truth.points = 400;
  truth.shifts = {0.8, -1.1, 0.3};
  truth.widths = {0.5, 1.5};
  truth.phases = {0.15, -0.1, 0.05, 0.0};
  truth.drift1 = 0.001;
  truth.drift2 = -0.0005;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  const SeriesFitResult fit = fitSynthetic(series, {true, true, true, true});
  EXPECT_TRUE(fit.converged) << fit.solverMessage;
  EXPECT_NEAR(fit.dH.value, truth.dH, 1e-4);
  EXPECT_NEAR(fit.dS.value, truth.dS, 1e-3);
  ASSERT_EQ(fit.drift.size(), 2u);
  EXPECT_TRUE(fit.driftAboutMean);
  // With the offsets free, the drifts are about their mean.
  const double meanDrift = (truth.drift1 + truth.drift2) / 2;
  EXPECT_NEAR(fit.drift[0].value, truth.drift1 - meanDrift, 1e-7);
  EXPECT_NEAR(fit.drift[1].value, truth.drift2 - meanDrift, 1e-7);
  const double Tm = meanOf(truth.temperatures);
  for (std::size_t i = 0; i < series.size(); ++i) {
    SCOPED_TRACE(series[i].file);
    const SeriesSpectrumFit& f = fit.spectra[i];
    const double T = truth.temperatures[i];
    EXPECT_NEAR(f.rate.value / eyringRate(truth.dH, truth.dS, T), 1, 1e-5);
    // The common motion of the drifting sites lands in each spectrum's offset.
    EXPECT_NEAR(f.shift->value, truth.shifts[i % 3] + meanDrift * (T - Tm) * 400, 1e-4);
    EXPECT_NEAR(f.width->value, truth.widths[i % 2], 1e-4);
    EXPECT_NEAR(f.phase->value, truth.phases[i % 4] * 180 / std::numbers::pi, 1e-3);
    EXPECT_NEAR(f.scale.value, 0.5 + 0.1 * static_cast<double>(i), 1e-6);
    EXPECT_NEAR(f.baseline.value, 3 - static_cast<double>(i), 1e-4);
    EXPECT_LT(f.rmsResidual, 1e-5);
  }
}

TEST(SeriesFit, NoisySeriesGivesTheTrueActivationParametersWithinAFewStandardErrors) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    SeriesTruth truth;
    truth.seed = seed;
    const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
    const SeriesFitResult fit = fitSynthetic(series, {});
    EXPECT_TRUE(fit.converged) << fit.solverMessage;
    ASSERT_TRUE(fit.dH.error && fit.dS.error && fit.dG298.error && fit.dHdSCorrelation);
    EXPECT_LT(sigmasOff(fit.dH, truth.dH), 3.5);
    EXPECT_LT(sigmasOff(fit.dS, truth.dS), 3.5);
    EXPECT_LT(sigmasOff(fit.dG298, truth.dH - 298.15 * truth.dS / 1000), 3.5);
    // Errors that say something, and the strong correlation an Eyring fit always has.
    EXPECT_LT(*fit.dH.error, 1.0);
    EXPECT_GT(*fit.dHdSCorrelation, 0.9);
    for (std::size_t i = 0; i < series.size(); ++i) {
      const double k = eyringRate(truth.dH, truth.dS, truth.temperatures[i]);
      EXPECT_LT(sigmasOff(fit.spectra[i].rate, k), 3.5) << series[i].file;
      EXPECT_TRUE(fit.spectra[i].single.converged);
    }
    // The residual level is the noise: 1 % of the highest point above the baseline (3).
    const double top = *std::max_element(series[0].values.begin(), series[0].values.end()) - 3;
    EXPECT_NEAR(fit.spectra[0].rmsResidual / (0.01 * top), 1, 0.1);
    EXPECT_NEAR(fit.noiseLevels[0] / (0.01 * top), 1, 0.1);
    // The global fit is at least as sure of dH as the Eyring line through the single rates.
    ASSERT_TRUE(fit.twoStep.dH.error);
    EXPECT_LE(*fit.dH.error, *fit.twoStep.dH.error * 1.05);
  }
}

TEST(SeriesFit, DriftingShiftsAreRecoveredByTheDriftAndBiasTheFitWithoutIt) {
  SeriesTruth truth;
  truth.drift1 = 0.0010;
  truth.drift2 = -0.0010;  // the sites move apart by 0.8 Hz per kelvin
  truth.seed = 7;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);

  struct Case {
    const char* name;
    SeriesFreedoms free;
    double drift1, drift2;  // expected
  };
  const Case withDrift[] = {
      {"each site's drift", {false, false, false, true}, truth.drift1, truth.drift2},
      {"drifts about the mean, with offsets", {true, false, false, true}, truth.drift1, truth.drift2},
  };
  for (const Case& c : withDrift) {
    SCOPED_TRACE(c.name);
    const SeriesFitResult fit = fitSynthetic(series, c.free);
    EXPECT_TRUE(fit.converged) << fit.solverMessage;
    EXPECT_LT(sigmasOff(fit.dH, truth.dH), 3.5);
    EXPECT_LT(sigmasOff(fit.dS, truth.dS), 3.5);
    ASSERT_EQ(fit.drift.size(), 2u);
    EXPECT_LT(sigmasOff(fit.drift[0], c.drift1), 3.5);
    EXPECT_LT(sigmasOff(fit.drift[1], c.drift2), 3.5);
    EXPECT_LT(*fit.drift[0].error, 0.0002);
  }

  // Without the drift, the fit puts the changing separation into the rates.
  const SeriesFitResult biased = fitSynthetic(series, {true, false, false, false});
  EXPECT_GT(sigmasOff(biased.dH, truth.dH), 5);
  EXPECT_GT(std::fabs(biased.dH.value - truth.dH), 1.0);
}

TEST(SeriesFit, GivesTheSameNumbersOnAnyNumberOfThreads) {
  // Enough points that each spectrum's derivatives are spread over the threads.
  SeriesTruth truth;
  truth.temperatures = {280, 300, 320};
  truth.points = 3300;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  ThreadBudget one(1), three(3);
  const SeriesFitResult a = fitSynthetic(series, {true, false, false, false}, &one);
  const SeriesFitResult b = fitSynthetic(series, {true, false, false, false}, &three);
  EXPECT_EQ(a.iterations, b.iterations);
  EXPECT_EQ(a.dH.value, b.dH.value);
  EXPECT_EQ(a.dH.error, b.dH.error);
  EXPECT_EQ(a.dS.value, b.dS.value);
  for (std::size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(a.spectra[i].shift->value, b.spectra[i].shift->value);
    EXPECT_EQ(a.spectra[i].rmsResidual, b.spectra[i].rmsResidual);
  }
}

TEST(SeriesFit, StopsWhenAskedAndSaysSo) {
  // Stopped at the global fit's first iteration, after the one-at-a-time fits, and before
  // anything began.
  class StopAtGlobal final : public FitProgress {
   public:
    void iterationDone(int iteration, double) override {
      if (iteration == 0 && ++starts > 3) cancel();  // three one-at-a-time fits first
    }
    int starts = 0;
  };
  SeriesTruth truth;
  truth.temperatures = {280, 300, 320};
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  SeriesOptions options;
  SilentNotifier notifier;
  StopAtGlobal atGlobal;
  options.progress = &atGlobal;
  EXPECT_THROW(fitSeries(twoSites(), series, options, notifier), FitCancelled);
  EXPECT_EQ(atGlobal.starts, 4);

  FitProgress before;
  before.cancel();
  options.progress = &before;
  EXPECT_THROW(fitSeries(twoSites(), series, options, notifier), FitCancelled);
}

TEST(SeriesMonteCarlo, AgreesWithTheCovarianceOnAWellDeterminedSeries) {
  SeriesTruth truth;
  truth.seed = 11;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  SeriesOptions options;
  options.free = {true, false, false, false};
  SilentNotifier notifier;
  const SeriesFitResult fit = fitSeries(twoSites(), series, options, notifier);
  ASSERT_TRUE(fit.converged);
  ThreadBudget budget(2);
  options.budget = &budget;
  const MonteCarloResult mc = runMonteCarlo(twoSites(), series, fit, options, 40, 5);
  EXPECT_EQ(mc.failed, 0);
  ASSERT_TRUE(mc.dH && mc.dS && mc.dG298 && mc.dHdSCorrelation);
  const auto ratio = [](double mcSd, std::optional<double> covarianceError) {
    return mcSd / covarianceError.value();
  };
  for (double r : {ratio(mc.dH->sd, fit.dH.error), ratio(mc.dS->sd, fit.dS.error),
                   ratio(mc.dG298->sd, fit.dG298.error)}) {
    EXPECT_GT(r, 1 / 1.5);
    EXPECT_LT(r, 1.5);
  }
  EXPECT_NEAR(*mc.dHdSCorrelation, *fit.dHdSCorrelation, 0.05);
  // The replicates scatter about the fitted values, and the 95 % range holds the mean.
  EXPECT_LT(std::fabs(mc.dH->mean - fit.dH.value), 3 * mc.dH->sd);
  EXPECT_LT(mc.dH->low, mc.dH->mean);
  EXPECT_GT(mc.dH->high, mc.dH->mean);
  ASSERT_EQ(mc.rate.size(), series.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    EXPECT_GT(mc.rate[i].sd / fit.spectra[i].rate.error.value(), 1 / 1.5) << series[i].file;
    EXPECT_LT(mc.rate[i].sd / fit.spectra[i].rate.error.value(), 1.5) << series[i].file;
  }
}

TEST(SeriesMonteCarlo, TheSameSeedGivesTheSameNumbersOnAnyNumberOfThreads) {
  SeriesTruth truth;
  truth.temperatures = {280, 295, 310, 325};
  truth.points = 300;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  SeriesOptions options;
  options.free = {false, true, false, false};
  SilentNotifier notifier;
  const SeriesFitResult fit = fitSeries(twoSites(), series, options, notifier);
  ThreadBudget one(1), three(3);
  options.budget = &one;
  const MonteCarloResult a = runMonteCarlo(twoSites(), series, fit, options, 6, 42);
  options.budget = &three;
  const MonteCarloResult b = runMonteCarlo(twoSites(), series, fit, options, 6, 42);
  ASSERT_TRUE(a.dH && b.dH);
  EXPECT_EQ(a.failed, b.failed);
  EXPECT_EQ(a.dH->sd, b.dH->sd);
  EXPECT_EQ(a.dH->low, b.dH->low);
  EXPECT_EQ(a.dS->high, b.dS->high);
  EXPECT_EQ(a.dG298->mean, b.dG298->mean);
  EXPECT_EQ(a.dHdSCorrelation, b.dHdSCorrelation);
  for (std::size_t i = 0; i < series.size(); ++i) EXPECT_EQ(a.rate[i].sd, b.rate[i].sd);
  // Another seed, other noise.
  const MonteCarloResult c = runMonteCarlo(twoSites(), series, fit, options, 6, 43);
  EXPECT_NE(a.dH->sd, c.dH->sd);
}

TEST(SeriesMonteCarlo, ReplicateNoiseIsStandardNormalAndDependsOnSeedAndReplicateOnly) {
  const std::vector<double> z = replicateNoise(7, 3, 200001);
  ASSERT_EQ(z.size(), 200001u);
  double sum = 0, squares = 0;
  for (double v : z) {
    sum += v;
    squares += v * v;
  }
  const double n = static_cast<double>(z.size());
  EXPECT_NEAR(sum / n, 0, 0.01);
  EXPECT_NEAR(squares / n, 1, 0.01);
  EXPECT_EQ(replicateNoise(7, 3, 5), std::vector<double>(z.begin(), z.begin() + 5));
  EXPECT_NE(replicateNoise(7, 4, 5), std::vector<double>(z.begin(), z.begin() + 5));
  EXPECT_NE(replicateNoise(8, 3, 5), std::vector<double>(z.begin(), z.begin() + 5));
}

}  // namespace

namespace {

// The standard errors of each spectrum's own parameters (offset, extra width, phase in
// degrees, scale, baseline) for a series of makeSeries' spectra, from the test's closed
// form: (J^T W J)^-1 over dH, dS and every spectrum's five parameters, J the derivatives
// of a S + b at the truth by central differences, W each spectrum's 1 / sigma^2.
std::vector<std::array<double, 5>> expectedSpectrumErrors(const SpinSystemFile& s, const SeriesTruth& t,
                                                          const std::vector<SeriesSpectrum>& series,
                                                          const std::vector<double>& sigmas) {
  const double Ome1 = s.shifts[0] * s.Larmour, Ome2 = s.shifts[1] * s.Larmour;
  const auto line = [&](double k, double nu, double d, double w, double phi) {
    const std::complex<double> z = twoSiteLine(s, k, nu, Ome1 + d, Ome2 + d, w);
    return std::cos(phi) * z.real() + std::sin(phi) * z.imag();
  };
  const auto columns = static_cast<Eigen::Index>(2 + 5 * series.size());
  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(columns, columns);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double T = t.temperatures[i];
    const double d = t.shifts[i % t.shifts.size()], w = t.widths[i % t.widths.size()];
    const double phi = t.phases[i % t.phases.size()], a = 0.5 + 0.1 * static_cast<double>(i);
    const double k = eyringRate(t.dH, t.dS, T);
    const double kH = 1e-5, kS = 1e-4, h = 1e-4, hPhi = 1e-6;
    const double kUpH = eyringRate(t.dH + kH, t.dS, T), kDownH = eyringRate(t.dH - kH, t.dS, T);
    const double kUpS = eyringRate(t.dH, t.dS + kS, T), kDownS = eyringRate(t.dH, t.dS - kS, T);
    const auto first = static_cast<Eigen::Index>(2 + 5 * i);
    for (double nu : series[i].frequencies) {
      Eigen::VectorXd row = Eigen::VectorXd::Zero(columns);
      row(0) = a * (line(kUpH, nu, d, w, phi) - line(kDownH, nu, d, w, phi)) / (2 * kH);
      row(1) = a * (line(kUpS, nu, d, w, phi) - line(kDownS, nu, d, w, phi)) / (2 * kS);
      row(first) = a * (line(k, nu, d + h, w, phi) - line(k, nu, d - h, w, phi)) / (2 * h);
      row(first + 1) = a * (line(k, nu, d, w + h, phi) - line(k, nu, d, w - h, phi)) / (2 * h);
      row(first + 2) = a * (line(k, nu, d, w, phi + hPhi) - line(k, nu, d, w, phi - hPhi)) / (2 * hPhi) *
                       std::numbers::pi / 180;  // per degree
      row(first + 3) = line(k, nu, d, w, phi);
      row(first + 4) = 1;
      normal += row * row.transpose() / (sigmas[i] * sigmas[i]);
    }
  }
  const Eigen::MatrixXd covariance = normal.inverse();
  std::vector<std::array<double, 5>> errors(series.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    for (int j = 0; j < 5; ++j) {
      const auto c = static_cast<Eigen::Index>(2 + 5 * i + static_cast<std::size_t>(j));
      errors[i][static_cast<std::size_t>(j)] = std::sqrt(covariance(c, c));
    }
  }
  return errors;
}

TEST(SeriesFit, EachSpectrumsErrorsAreTheCovarianceOfTheWholeSeries) {
  SeriesTruth truth;
  truth.temperatures = {270, 285, 300, 315, 330};
  truth.shifts = {0.8, -1.1, 0.3};
  truth.widths = {0.5, 1.5};
  truth.phases = {0.15, -0.1, 0.05};
  truth.seed = 4;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  const SeriesFitResult fit = fitSynthetic(series, {true, true, true, false});
  ASSERT_TRUE(fit.converged) << fit.solverMessage;
  // makeSeries' noise: a fraction of each scaled spectrum's highest point, which lies
  // at the spectrum's baseline plus the noise-free maximum; estimated from the data here
  // as the highest value less the baseline.
  std::vector<double> sigmas;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double top = *std::max_element(series[i].values.begin(), series[i].values.end()) -
                       (3 - static_cast<double>(i));
    sigmas.push_back(truth.noise * top);
  }
  const std::vector<std::array<double, 5>> expected = expectedSpectrumErrors(twoSites(), truth, series, sigmas);
  const char* names[5] = {"offset", "width", "phase", "scale", "baseline"};
  for (std::size_t i = 0; i < series.size(); ++i) {
    SCOPED_TRACE(series[i].file);
    const SeriesSpectrumFit& f = fit.spectra[i];
    const double got[5] = {f.shift->error.value(), f.width->error.value(), f.phase->error.value(),
                           f.scale.error.value(), f.baseline.error.value()};
    for (std::size_t j = 0; j < 5; ++j) {
      // The fit measures the noise; the highest point carries noise of its own.
      EXPECT_NEAR(got[j] / expected[i][j], 1, 0.15) << names[j];
    }
  }
}

TEST(SeriesFit, TheTwoStepLineLeavesOutRatesAtALimitOfTheRateFit) {
  // Four rates on the Eyring line of 60 kJ/mol and 5 J/(mol K), and one that ended on the
  // rate fit's lower limit, far off the line.
  const double dH = 60, dS = 5;
  std::vector<SeriesSpectrum> spectra(5);
  std::vector<RateFitResult> fits(5);
  const double temperatures[5] = {250, 280, 300, 320, 340};
  for (std::size_t i = 0; i < 5; ++i) {
    spectra[i].temperature = temperatures[i];
    fits[i].rate.value = eyringRate(dH, dS, temperatures[i]);
  }
  fits[0].rate.value = kLowestRate;
  fits[0].rateAtLimit = true;
  const auto [line, used] = eyringThroughSingleRates(spectra, fits);
  EXPECT_EQ(used, 4u);
  EXPECT_NEAR(line.dH.value, dH, 1e-6);
  EXPECT_NEAR(line.dS.value, dS, 1e-5);
}

TEST(SeriesMonteCarlo, PercentilesInterpolateBetweenTheSortedValues) {
  // Sorted 1..5: the 2.5 % percentile lies at position 0.025 * 4 = 0.1, the 97.5 % at 3.9.
  const MonteCarloSpread spread = monteCarloSpread({4, 2, 5, 1, 3});
  EXPECT_DOUBLE_EQ(spread.mean, 3);
  EXPECT_DOUBLE_EQ(spread.sd, std::sqrt(2.5));
  EXPECT_DOUBLE_EQ(spread.low, 1.1);
  EXPECT_DOUBLE_EQ(spread.high, 4.9);
}

// Returns the codes of the warnings, each followed by its spectrum when it names one.
std::string warningCodes(const std::vector<FitWarning>& warnings) {
  std::string text;
  for (const FitWarning& w : warnings) text += w.code + (w.spectrum ? " " + *w.spectrum : "") + "; ";
  return text;
}

TEST(SeriesWarnings, EachFiresOnASeriesMadeForItAndNoneOnAGoodSeries) {
  SeriesTruth truth;
  const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
  const SeriesFreedoms shift{true, false, false, false};
  const SeriesFitResult good = fitSynthetic(series, shift);
  EXPECT_EQ(warningCodes(good.warnings), "");

  struct Case {
    const char* name;
    std::function<void(std::vector<SeriesSpectrum>&)> change;
    const char* expected;  // a code and its spectrum as warningCodes writes them
  };
  const Case cases[] = {
      {"a line the model lacks",
       [](std::vector<SeriesSpectrum>& s) {
         for (std::size_t p = 0; p < s[3].values.size(); ++p) {
           const double d = (s[3].frequencies[p] - 1500) / 2;
           s[3].values[p] += 300 / (1 + d * d);
         }
       },
       "misfit T294; "},
      {"a spectrum upside down",
       [](std::vector<SeriesSpectrum>& s) {
         for (double& v : s[2].values) v = -v;
       },
       "negative-scale T286; "},
      {"two spectra given one temperature",
       [](std::vector<SeriesSpectrum>& s) { s[5].temperature = s[4].temperature; },
       "same-temperature T310; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SeriesSpectrum> changed = series;
    c.change(changed);
    const SeriesFitResult fit = fitSynthetic(changed, shift);
    EXPECT_NE(warningCodes(fit.warnings).find(c.expected), std::string::npos) << warningCodes(fit.warnings);
  }

  // Every rate far in slow exchange: lines 200 Hz apart, rates below 0.1 s^-1.
  SeriesTruth slow;
  slow.dH = 90;
  const SeriesFitResult allSlow = fitSynthetic(makeSeries(twoSites(), slow), shift);
  EXPECT_NE(warningCodes(allSlow.warnings).find("activation-undetermined; "), std::string::npos)
      << warningCodes(allSlow.warnings);

  // What the fit found, changed where the data of a real series would take long to make.
  SeriesFitResult changed = good;
  changed.spectra[1].single.rateAtLimit = true;
  changed.dH.error.reset();
  EXPECT_EQ(warningCodes(seriesFitWarnings(twoSites(), series, changed)),
            "rate-at-limit T278; error-undetermined; ");
  SeriesFitResult narrowed = fitSynthetic(series, {true, true, false, false});
  EXPECT_EQ(warningCodes(narrowed.warnings), "");
  narrowed.spectra[0].width->value = -3.18;  // the lines 3.18 Hz wide narrowed to nothing
  EXPECT_EQ(warningCodes(seriesFitWarnings(twoSites(), series, narrowed)), "width-at-limit T270; ");

  MonteCarloResult mc;
  mc.dH = MonteCarloSpread{good.dH.value, 2 * *good.dH.error, 0, 0};
  mc.dS = MonteCarloSpread{good.dS.value, 1.2 * *good.dS.error, 0, 0};
  EXPECT_EQ(warningCodes(allSeriesWarnings(good, &mc)), "errors-disagree; ");
}

// Two N-methyl singlets 22 Hz apart at 330 K (400 MHz, equal populations, lines 1.6 Hz
// wide) whose shifts drift by -0.0004 and +0.0003 ppm/K, at ten temperatures from 330 to
// 400 K, from dH = 78 kJ/mol and dS = 3.7 J/(mol K), with 1 % noise: the lines are
// resolved up to about 355 K and coalesce near 365 K.
struct DriftingSeries {
  SeriesTruth truth;
  SpinSystemFile system;  // the generator's: shifts at the series' mean temperature
  std::vector<SeriesSpectrum> spectra;
};

constexpr double kShiftsAt330[2] = {2.900, 2.955};  // ppm

DriftingSeries nMethylSeries(unsigned seed) {
  DriftingSeries d;
  d.truth.dH = 78;
  d.truth.dS = 3.7;
  d.truth.temperatures.clear();
  for (int i = 0; i < 10; ++i) d.truth.temperatures.push_back(330 + 70.0 * i / 9);
  d.truth.drift1 = -0.0004;
  d.truth.drift2 = 0.0003;
  d.truth.from = 1120;
  d.truth.to = 1220;
  d.truth.seed = seed;
  const double Tm = meanOf(d.truth.temperatures);
  d.system = twoSites();
  d.system.P = {0.5, 0.5};
  d.system.T2 = {0.2, 0.2};
  d.system.shifts = {kShiftsAt330[0] + d.truth.drift1 * (Tm - 330), kShiftsAt330[1] + d.truth.drift2 * (Tm - 330)};
  d.spectra = makeSeries(d.system, d.truth);
  return d;
}

// The spin-system file a user writes with the shifts read at 330 K, each off by the hertz
// given.
SpinSystemFile readAt330(const DriftingSeries& d, double off1, double off2) {
  SpinSystemFile file = d.system;
  file.shifts = {kShiftsAt330[0] + off1 / 400, kShiftsAt330[1] + off2 / 400};
  return file;
}

TEST(SeriesShiftStart, ReadsEachSitesLineFromASlowExchangeSpectrum) {
  const DriftingSeries d = nMethylSeries(2);
  struct Case {
    double off1, off2;  // Hz, the file's error at 330 K
  };
  const Case cases[] = {{0, 0}, {6, 10}, {-10, -10}, {3, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.off1) + " " + std::to_string(c.off2));
    const SpinSystemFile file = readAt330(d, c.off1, c.off2);
    for (std::size_t i : {0u, 2u}) {
      const SeriesSpectrum& s = d.spectra[i];
      const double T = d.truth.temperatures[i];
      const SitePositions read = readSitePositions(file, s, noiseWithoutModel(s.values), nullptr);
      EXPECT_TRUE(read.resolved);
      // Where the generator put each line, less the file's frequency.
      ASSERT_EQ(read.positions.size(), 2u);
      EXPECT_NEAR(read.positions[0], -c.off1 + d.truth.drift1 * (T - 330) * 400, 0.1);
      EXPECT_NEAR(read.positions[1], -c.off2 + d.truth.drift2 * (T - 330) * 400, 0.1);
      EXPECT_NEAR(read.rate / eyringRate(d.truth.dH, d.truth.dS, T), 1, 0.1);
    }
  }
  // Near coalescence the lines are not resolved.
  const SeriesSpectrum& merged = d.spectra[5];
  EXPECT_FALSE(readSitePositions(d.system, merged, noiseWithoutModel(merged.values), nullptr).resolved);
}

TEST(SeriesFit, RecoversADriftingSeriesWhoseFileIsOffByAFewHertzAtTheReferenceTemperature) {
  // The shifts read at 330 K, 6 and 10 Hz off, with the offsets, widths and the drift free.
  // From the file's shifts alone every start of the minimiser stays beside the lines
  // (chi-square per point near 80, dH off by 40 kJ/mol); from the lines the slow spectra
  // show, it finds the truth.
  struct Case {
    unsigned seed;
    double off1, off2;  // Hz
  };
  for (const Case& c : {Case{3, 6, 10}, Case{2, 10, 6}}) {
    SCOPED_TRACE(c.seed);
    const DriftingSeries d = nMethylSeries(c.seed);
    const SpinSystemFile file = readAt330(d, c.off1, c.off2);
    SeriesOptions options;
    options.free = {true, true, false, true};
    SilentNotifier notifier;
    const SeriesFitResult fit = fitSeries(file, d.spectra, options, notifier);
    EXPECT_EQ(fit.shiftsAt, 330);
    EXPECT_LT(sigmasOff(fit.dH, d.truth.dH), 3);
    EXPECT_LT(sigmasOff(fit.dS, d.truth.dS), 3);
    EXPECT_LT(fit.chiSquarePerPoint, 1.1);
    // The sites' separation at 330 K and the drifts about their mean are the truth's.
    ASSERT_EQ(fit.siteShifts.size(), 2u);
    EXPECT_NEAR((fit.siteShifts[1].value - fit.siteShifts[0].value) * 400, 22, 0.2);
    EXPECT_LT(sigmasOff(fit.drift[0], -0.00035), 3);
    EXPECT_LT(sigmasOff(fit.drift[1], 0.00035), 3);
    for (const FitWarning& w : fit.warnings) EXPECT_NE(w.code, "misfit") << w.message;

    // The slow spectra are read a batch of threads at a time: the same numbers on three.
    ThreadBudget three(3);
    options.budget = &three;
    const SeriesFitResult onThree = fitSeries(file, d.spectra, options, notifier);
    EXPECT_EQ(onThree.dH.value, fit.dH.value);
    EXPECT_EQ(onThree.dS.error, fit.dS.error);
    EXPECT_EQ(onThree.siteShifts[0].value, fit.siteShifts[0].value);
    options.budget = nullptr;

    options.shiftsFromData = false;
    const SeriesFitResult fromFile = fitSeries(file, d.spectra, options, notifier);
    EXPECT_GT(fromFile.chiSquarePerPoint, 10);
    EXPECT_GT(std::fabs(fromFile.dH.value - d.truth.dH), 30);
  }
}

TEST(SeriesWarnings, TheRestFireOnSeriesOfTheTestsOwnGenerator) {
  SilentNotifier notifier;
  const auto fit = [&](const SpinSystemFile& system, const std::vector<SeriesSpectrum>& series, SeriesOptions options) {
    return fitSeries(system, series, options, notifier);
  };
  const auto has = [](const std::vector<FitWarning>& warnings, const std::string& code) {
    return warningCodes(warnings).find(code) != std::string::npos;
  };
  SeriesOptions shift;
  shift.free = {true, false, false, false};

  // Two spectra of a site with 0.3 % of the population, whose line lies outside the window
  // (200 Hz away), under 3 % noise: the major line's exchange broadening is the same at a
  // rate k and at its alias (2 pi 200 Hz P2 / P1)^2 / k on the other side of the crossover,
  // so rates rising and rates falling with temperature fit alike.
  {
    SpinSystemFile minor = twoSites();
    minor.P = {0.997, 0.003};
    SeriesTruth truth;
    truth.dS = 0;
    truth.temperatures = {290, 310};
    truth.from = 1150;
    truth.to = 1250;
    truth.noise = 0.03;
    const SeriesFitResult f = fit(minor, makeSeries(minor, truth), shift);
    EXPECT_TRUE(has(f.warnings, "similar-minima; ")) << warningCodes(f.warnings);
  }

  // Every rate far in slow exchange: the rates fitted on their own end at the lower limit,
  // and the covariance's error of dH, from a curvature that holds only near the optimum,
  // is a small part of the Monte Carlo's.
  {
    SeriesTruth slow;
    slow.dH = 90;
    slow.points = 300;
    slow.temperatures = {270, 290, 310, 330};
    const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), slow);
    const SeriesFitResult f = fit(twoSites(), series, shift);
    EXPECT_TRUE(has(f.warnings, "rate-at-limit ")) << warningCodes(f.warnings);
    ThreadBudget budget(2);
    SeriesOptions options = shift;
    options.budget = &budget;
    const MonteCarloResult mc = runMonteCarlo(twoSites(), series, f, options, 20, 3);
    EXPECT_TRUE(has(allSeriesWarnings(f, &mc), "errors-disagree; ")) << warningCodes(allSeriesWarnings(f, &mc));
  }

  // Two sites at one frequency: exchange leaves the line as it is. With the extra width
  // free as well, the covariance of the activation parameters is singular.
  {
    SpinSystemFile one = twoSites();
    one.shifts = {3.2, 3.2};
    SeriesTruth truth;
    truth.points = 300;
    truth.temperatures = {270, 290, 310, 330};
    const std::vector<SeriesSpectrum> series = makeSeries(one, truth);
    const SeriesFitResult f = fit(one, series, shift);
    EXPECT_TRUE(has(f.warnings, "activation-undetermined; ")) << warningCodes(f.warnings);
    SeriesOptions width;
    width.free = {true, true, false, false};
    const SeriesFitResult g = fit(one, series, width);
    EXPECT_TRUE(has(g.warnings, "error-undetermined; ")) << warningCodes(g.warnings);
  }

  // Lines ten times narrower than the spin system's T2 gives: the extra width narrows
  // them as far as it may.
  {
    SpinSystemFile narrow = twoSites();
    narrow.T2 = {1.0, 1.0};
    SeriesTruth truth;
    truth.points = 300;
    SeriesOptions width;
    width.free = {true, true, false, false};
    const SeriesFitResult f = fit(twoSites(), makeSeries(narrow, truth), width);
    EXPECT_TRUE(has(f.warnings, "width-at-limit ")) << warningCodes(f.warnings);
  }
}

}  // namespace
