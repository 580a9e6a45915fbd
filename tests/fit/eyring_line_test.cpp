// The Eyring line with its confidence band: the variance rebuilt from a table fit's three
// errors equals the weighted least-squares variance of the line computed here, and a
// series fit's band carries the same error as its rates.

#include "fit/eyring_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/notifier.h"
#include "fit/activation.h"
#include "fit/series_fit.h"
#include "series_synthetic.h"

using namespace vorlamm;

namespace {

TEST(EyringLine, TableVarianceIsTheWeightedLeastSquaresVarianceOfTheLine) {
  const std::vector<EyringPoint> points = {
      {250, 12.5, 0.8}, {265, 40.1, 1.9}, {280, 118, 4}, {295, 300, 15}, {310, 790, 60}};
  const EyringResult result = fitEyring(points);
  const EyringLine line = eyringLineOf(result);
  ASSERT_TRUE(line.variance);
  EXPECT_EQ(line.degreesOfFreedom, 3);

  // The line's variance at x: s^2 (1/W + (x - mean)^2 / Sxx), weights 1/sigma(ln k)^2, s^2
  // the reduced chi-square when above 1.
  double W = 0, mean = 0;
  for (const EyringPoint& p : points) {
    const double w = std::pow(p.k / *p.kError, 2);
    W += w;
    mean += w / p.T;
  }
  mean /= W;
  double Sxx = 0, chi2 = 0;
  for (const EyringPoint& p : points) Sxx += std::pow(p.k / *p.kError, 2) * std::pow(1 / p.T - mean, 2);
  for (const EyringPoint& p : points) {
    const double r = std::log(p.k / p.T) - (result.intercept + result.slope / p.T);
    chi2 += std::pow(p.k / *p.kError, 2) * r * r;
  }
  const double s2 = std::max(1.0, chi2 / 3);
  for (double T : {240.0, 280.0, 298.15, 330.0}) {
    SCOPED_TRACE(T);
    const double x = 1 / T;
    const double expected = s2 * (1 / W + std::pow(x - mean, 2) / Sxx);
    const std::array<double, 3>& v = *line.variance;
    EXPECT_NEAR((v[0] + v[1] * x + v[2] * x * x) / expected, 1, 1e-6);
    EXPECT_NEAR(*line.halfBandAt(x), 3.182 * std::sqrt(expected), 1e-5 * std::sqrt(expected));
    EXPECT_DOUBLE_EQ(line.at(x), result.intercept + result.slope * x);
  }
}

TEST(EyringLine, SeriesBandCarriesTheRatesErrors) {
  const auto [series, fit] = series_test::fittedSmallSeries();
  const EyringLine line = eyringLineOf(fit);
  ASSERT_TRUE(line.variance);
  const double t = studentQuantile975(line.degreesOfFreedom);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double T = series[i].temperature;
    SCOPED_TRACE(T);
    EXPECT_NEAR(line.at(1 / T), std::log(fit.spectra[i].rate.value / T), 1e-9);
    EXPECT_NEAR(*line.halfBandAt(1 / T) / t, *fit.spectra[i].logRateError,
                1e-6 * *fit.spectra[i].logRateError);
  }
}

TEST(EyringLine, StudentQuantiles) {
  struct Case {
    double dof, t;
  };
  const Case cases[] = {{1, 12.706}, {3, 3.182},   {10, 2.228}, {30, 2.042},
                        {60, 2.000}, {120, 1.980}, {1e9, 1.960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dof);
    EXPECT_NEAR(studentQuantile975(c.dof), c.t, 1.5e-3);
  }
  EXPECT_TRUE(std::isinf(studentQuantile975(0)));
}

}  // namespace
