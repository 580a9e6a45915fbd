// The Eyring analysis against closed forms: a table built from known activation
// parameters gives them back, two points give the errors their weights imply, and the
// table reader refuses what the fit cannot use.

#include "fit/activation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fit/eyring_table.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// The 2019 SI's exact values, written out here rather than taken from the code.
constexpr long double kB = 1.380649e-23L, h = 6.62607015e-34L, NA = 6.02214076e23L;
constexpr long double R = NA * kB;

// k = (kB T / h) exp(dS/R - dH/(R T)), dH in J/mol, dS in J/(mol K).
double eyringRate(long double T, long double dH, long double dS) {
  return static_cast<double>(kB * T / h * std::exp(dS / R - dH / (R * T)));
}

TEST(Eyring, RecoversKnownActivationParameters) {
  struct Case {
    const char* name;
    long double dH, dS;  // J/mol, J/(mol K)
    bool withErrors;
  };
  const Case cases[] = {
      {"negative entropy, equal weights", 55000, -15, false},
      {"positive entropy, weighted", 72000, 20, true},
      {"fast process", 35000, -40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EyringPoint> points;
    for (int T = 250; T <= 330; T += 10) {
      const double k = eyringRate(T, c.dH, c.dS);
      points.push_back({static_cast<double>(T), k,
                        c.withErrors ? std::optional<double>(0.03 * k * (1 + T % 3)) : std::nullopt});
    }
    const EyringResult e = fitEyring(points);
    EXPECT_NEAR(e.dH.value / static_cast<double>(c.dH / 1000), 1, 1e-9);
    EXPECT_NEAR(e.dS.value / static_cast<double>(c.dS), 1, 1e-9);
    const double dG298 = static_cast<double>((c.dH - 298.15L * c.dS) / 1000);
    EXPECT_NEAR(e.dG298.value / dG298, 1, 1e-9);
    EXPECT_EQ(e.points, 9u);
    EXPECT_EQ(e.lowestT, 250);
    EXPECT_EQ(e.highestT, 330);
    EXPECT_EQ(e.weighted, c.withErrors);
  }
}

TEST(Eyring, TwoWeightedPointsGiveTheErrorsOfTheirLine) {
  // Through two points with sigma(ln k) = s each, the line's slope has the variance
  // 2 s^2 / (1/T1 - 1/T2)^2, and its value at 1/T0 the variance
  // s^2 ((x0 - x2)^2 + (x0 - x1)^2) / (x1 - x2)^2.
  const long double T1 = 280, T2 = 320, s = 0.05;
  const std::vector<EyringPoint> points = {{280, 100, 100 * 0.05}, {320, 4000, 4000 * 0.05}};
  const EyringResult e = fitEyring(points);
  const long double x1 = 1 / T1, x2 = 1 / T2, x0 = 1 / 298.15L;
  ASSERT_TRUE(e.dH.error && e.dS.error && e.dG298.error);
  EXPECT_NEAR(*e.dH.error / static_cast<double>(R * std::sqrt(2 * s * s) / std::fabs(x1 - x2) / 1000), 1,
              1e-12);
  const long double lineAtX0 =
      s * std::sqrt((x0 - x2) * (x0 - x2) + (x0 - x1) * (x0 - x1)) / std::fabs(x1 - x2);
  EXPECT_NEAR(*e.dG298.error / static_cast<double>(R * 298.15L * lineAtX0 / 1000), 1, 1e-12);
  // dH from the slope of ln(k/T) alone.
  const long double slope = (std::log(4000.0L / 320) - std::log(100.0L / 280)) / (x2 - x1);
  EXPECT_NEAR(e.dH.value / static_cast<double>(-R * slope / 1000), 1, 1e-12);
}

TEST(Eyring, WithoutErrorsTwoPointsGiveNoErrors) {
  const EyringResult e =
      fitEyring(std::vector<EyringPoint>{{280, 100, std::nullopt}, {320, 4000, std::nullopt}});
  EXPECT_FALSE(e.dH.error || e.dS.error || e.dG298.error);
}

TEST(Eyring, FreeEnergyOfActivationAtOneTemperature) {
  // k = kB T / (e h) gives dG = R T; the error is R T sigma(ln k).
  const double T = 273.15;
  const double k = static_cast<double>(kB * T / (h * std::exp(1.0L)));
  const FittedValue dG = freeEnergyOfActivation(T, k, 0.01);
  EXPECT_NEAR(dG.value / static_cast<double>(R * T / 1000), 1, 1e-14);
  ASSERT_TRUE(dG.error);
  EXPECT_NEAR(*dG.error / static_cast<double>(R * T * 0.01 / 1000), 1, 1e-14);
}

TEST(EyringTable, ReadsRowsAndRefusesWhatTheFitCannotUse) {
  const std::vector<EyringPoint> points =
      parseEyringTable("# T k\n250 12.5\n; another comment\n260, 30\n", "t.txt");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].T, 250);
  EXPECT_EQ(points[1].k, 30);
  EXPECT_FALSE(points[0].kError.has_value());

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"250 12\n260\n", "t.txt:2: expected 2 to 3 numbers on the line, found 1"},
      {"250 12 1 1\n", "t.txt:1: expected 2 to 3 numbers on the line, found 4"},
      {"250 12 1\n260 30\n", "t.txt:2: give a rate error on every line or on none"},
      {"250 12\n-260 30\n", "t.txt:2: the temperature must be positive"},
      {"250 0\n260 30\n", "t.txt:1: the rate must be positive"},
      {"250 12 0\n260 30 1\n", "t.txt:1: the rate error must be positive"},
      {"250 12\n", "t.txt: needs rates at two temperatures at least"},
      {"250 12\n250 13\n", "t.txt: needs rates at two different temperatures at least"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MSG(parseEyringTable(c.text, "t.txt"), DataFileError, c.message);
  }
}

}  // namespace
