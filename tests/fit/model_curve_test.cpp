// The workbench's arithmetic and edits apart from the widgets: the grid of its own range
// against a run's, the overlay's least squares, and adding and removing sites with their
// pairs.

#include "fit/model_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "core/calc_run.h"
#include "files/run_output.h"
#include "recording_notifier.h"
#include "recording_run_files.h"
#include "temp_dir.h"
#include "files/spin_system_editing.h"

using namespace vorlamm;

namespace {

// The grid of a run over a range given as field texts, either way round, is the panel's,
// double for double; its values are the panel's to 1e-9 of the peak height, as the fast
// model the panel draws agrees with the run's arithmetic to that.
TEST(ModelCurve, OwnRangeAndValuesAreTheRunsGrid) {
  TempDir dir;
  dir.write("spin.dat", "3 sites\n400.13\n1.20 1.0 0.5\n2.35 2.0 0.5\n3.10 1.0 0.4\nsep\n1.0 0.5\n0.0\n");
  const SpinSystemFile system = readSpinSystemFile(dir.file("spin.dat"));
  struct Case {
    const char* start;
    const char* last;
    long double from, to;
    int points;
  };
  const Case cases[] = {
      {"0.6", "3.7", 0.6L, 3.7L, 501}, {"3.7", "0.6", 3.7L, 0.6L, 501}, {"-1", "5.3", -1, 5.3L, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    RunInputs run;
    run.Dir = dir.str();
    run.fields.inFile = "spin.dat";
    run.fields.start = c.start;
    run.fields.last = c.last;
    run.fields.point = std::to_string(c.points);
    run.fields.rate = "123.4";
    RecordingNotifier notifier;
    RecordingRunFiles files;
    calculationRun(run, notifier, files);
    const std::vector<double> hz = runGridFrequencies(c.from, c.to, c.points, system.Larmour);
    EXPECT_EQ(hz, files.nyu);
    const std::vector<double> curve = computeModelCurve(system, 123.4, hz);
    ASSERT_EQ(curve.size(), files.Spect.size());
    double peak = 0;
    for (const double value : files.Spect) peak = std::max(peak, std::abs(value));
    ASSERT_GT(peak, 0);
    for (std::size_t p = 0; p < curve.size(); ++p) EXPECT_NEAR(curve[p], files.Spect[p], 1e-9 * peak) << p;
  }
  EXPECT_THROW(runGridFrequencies(1, 2, 1, 400), FloatError);
}

TEST(ModelCurve, OverlayIsTheLeastSquaresScaleAndBaseline) {
  const std::vector<double> model = {0, 1, 4, 9, 3, 1};
  std::vector<double> measured;
  for (double m : model) measured.push_back(2.5 * m - 7);
  OverlayScale exact = overlayScale(model, measured);
  EXPECT_NEAR(exact.scale, 2.5, 1e-14);
  EXPECT_NEAR(exact.baseline, -7, 1e-13);

  // With noise the residual sums to zero and is orthogonal to the model.
  const std::vector<double> noise = {0.3, -0.2, 0.1, 0.4, -0.5, 0.05};
  for (std::size_t i = 0; i < measured.size(); ++i) measured[i] += noise[i];
  const OverlayScale fitted = overlayScale(model, measured);
  double sum = 0, product = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const double residual = measured[i] - (fitted.scale * model[i] + fitted.baseline);
    sum += residual;
    product += residual * model[i];
  }
  EXPECT_NEAR(sum, 0, 1e-12);
  EXPECT_NEAR(product, 0, 1e-11);

  // A flat model or a single point has no scale to find.
  const OverlayScale flat = overlayScale(std::vector<double>{2, 2, 2}, std::vector<double>{1, 5, 3});
  EXPECT_EQ(flat.scale, 1);
  EXPECT_EQ(flat.baseline, 0);
  EXPECT_EQ(overlayScale(std::vector<double>{1}, std::vector<double>{3}).scale, 1);
}

// Pairs are named by their sites: coefficient 10a + b for the pair (a, b), counted from 1.
SpinSystemValues numberedPairs(std::size_t n) {
  SpinSystemValues system;
  for (std::size_t j = 0; j < n; ++j) system.sites.push_back({static_cast<double>(j), 1, 0.1});
  system.coefficients.resize(pairCount(n));
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b)
      system.coefficients[pairIndex(n, a, b)] = 10.0 * (a + 1) + (b + 1);
  }
  return system;
}

TEST(SpinSystemEditing, SitesComeAndGoWithTheirPairs) {
  const SpinSystemValues four = numberedPairs(4);
  EXPECT_EQ(four.coefficients, (std::vector<double>{12, 13, 14, 23, 24, 34}));

  const SpinSystemValues withoutSecond = withSiteRemoved(four, 1);
  EXPECT_EQ(withoutSecond.sites.size(), 3u);
  EXPECT_EQ(withoutSecond.sites[1].shift, 2);
  EXPECT_EQ(withoutSecond.coefficients, (std::vector<double>{13, 14, 34}));
  EXPECT_EQ(withSiteRemoved(four, 0).coefficients, (std::vector<double>{23, 24, 34}));
  EXPECT_EQ(withSiteRemoved(four, 3).coefficients, (std::vector<double>{12, 13, 23}));
  EXPECT_EQ(withSiteRemoved(four, 9), four);

  const SpinSystemValues five = withSiteAdded(four, nextSite(four));
  EXPECT_EQ(five.sites.back().shift, 3.5);
  EXPECT_EQ(five.coefficients, (std::vector<double>{12, 13, 14, 0, 23, 24, 0, 34, 0, 0}));
  EXPECT_EQ(withSiteRemoved(five, 4), four);
}

TEST(SpinSystemEditing, RangeAroundTheShifts) {
  const auto [high, low] = rangeAroundShifts(defaultSpinSystem());
  EXPECT_EQ(high, 4.0);
  EXPECT_EQ(low, 2.5);
  SpinSystemValues wide = defaultSpinSystem();
  wide.sites = {{1.2, 1, 0.1}, {7.9, 1, 0.1}};
  const auto [wideHigh, wideLow] = rangeAroundShifts(wide);
  EXPECT_NEAR(wideHigh, 11.3, 1e-12);
  EXPECT_NEAR(wideLow, -2.2, 1e-12);
}

}  // namespace
