// The exchange physics against closed forms computed here, independently of the LU
// kernel, and against invariants that hold whatever the rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "closed_forms.h"
#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "recording_notifier.h"

using namespace vorlamm;

namespace {

using Complex = std::complex<long double>;
constexpr long double kTwoPiL = 2 * std::numbers::pi_v<long double>;

// Site data in the run's units: frequencies in Hz, normalised populations, T2 in s.
struct Sites {
  std::vector<double> Ome, P, T2;
  std::vector<double> coefficients;  // pair order
};

// Returns the spectrum at each frequency through the exchange matrix and the kernel.
std::vector<double> spectrumOf(const Sites& s, double rate, const std::vector<double>& frequencies) {
  const auto n = static_cast<std::int32_t>(s.Ome.size());
  const std::vector<double> R = buildExchangeMatrix(n, s.P, s.T2, rate, s.coefficients);
  N = n;
  SpectrumModel model(n, s.Ome, s.P, R);
  std::vector<double> values(frequencies.size());
  RecordingNotifier notifier;
  computeSpectrumAt(model, frequencies, values, notifier);
  EXPECT_TRUE(notifier.notices.empty());
  return values;
}

std::vector<double> evenGrid(double from, double to, int points) {
  std::vector<double> grid(static_cast<std::size_t>(points));
  for (int p = 0; p < points; ++p) grid[static_cast<std::size_t>(p)] = from + (to - from) * p / (points - 1);
  return grid;
}

// Two sites A and B with the rate k from A to B, from the closed form.
double twoSiteLineshape(const Sites& s, double k, double nu) {
  const closed_forms::TwoSites<long double> sites{s.Ome[0], s.Ome[1], s.P[0], s.P[1], s.T2[0], s.T2[1]};
  return static_cast<double>(closed_forms::twoSiteValue<long double>(sites, k, nu).real());
}

// Returns the indices of the local maxima of a sampled curve.
std::vector<std::size_t> peaks(const std::vector<double>& values) {
  std::vector<std::size_t> found;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    if (values[i] > values[i - 1] && values[i] >= values[i + 1]) found.push_back(i);
  }
  return found;
}

TEST(Physics, TwoSitesFollowTheClosedFormInEveryRegime) {
  // 200 Hz apart, populations 1:1 and 1:3, as the examples use them.
  struct Case {
    const char* name;
    double PA, PB, k;
    std::size_t expectedPeaks;
  };
  const double coalescence = std::numbers::pi * 200 / std::numbers::sqrt2;
  const Case cases[] = {
      {"slow exchange: two lines", 0.5, 0.5, 10, 2},
      {"coalescence: one flat-topped line", 0.5, 0.5, coalescence, 1},
      {"fast exchange: one narrow line", 0.5, 0.5, 1e5, 1},
      {"unequal populations, slow", 0.25, 0.75, 20, 2},
      {"unequal populations, fast", 0.25, 0.75, 1e5, 1},
  };
  const std::vector<double> grid = evenGrid(800, 1600, 1601);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sites s{{1100, 1300}, {c.PA, c.PB}, {0.1, 0.1}, {1}};
    const std::vector<double> values = spectrumOf(s, c.k, grid);
    const double top = *std::max_element(values.begin(), values.end());
    for (std::size_t i = 0; i < grid.size(); ++i) {
      EXPECT_NEAR(values[i], twoSiteLineshape(s, c.k, grid[i]), 1e-10 * top) << "at " << grid[i] << " Hz";
    }
    const std::vector<std::size_t> maxima = peaks(values);
    EXPECT_EQ(maxima.size(), c.expectedPeaks);
    if (c.expectedPeaks == 1) {
      // A single line lies at the population-weighted mean frequency.
      EXPECT_NEAR(grid[maxima[0]], c.PA * 1100 + c.PB * 1300, c.k > 1e4 ? 0.5 : 1.0);
    }
  }
}

// N sites of equal populations, each pair exchanging at rate k: A = D + k J with
// D = diag(-(1/T2 + N k) - i 2 pi (nu_j - nu)) and J all ones, so by Sherman-Morrison
// 1^T A^-1 1 = s / (1 + k s) with s = sum 1/D_jj, and value = -10000/N Re[s / (1 + k s)].
double equalLifetimesLineshape(const Sites& s, double k, double nu) {
  const auto n = static_cast<long double>(s.Ome.size());
  Complex sum = 0;
  for (std::size_t j = 0; j < s.Ome.size(); ++j) {
    sum += 1.0L / Complex(-(1.0L / s.T2[j] + n * k), -kTwoPiL * (s.Ome[j] - nu));
  }
  return static_cast<double>(-10000 / n * (sum / (1.0L + static_cast<long double>(k) * sum)).real());
}

TEST(Physics, SitesWithEqualLifetimesFollowTheClosedForm) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> shift(-2000, 2000);
  for (const int n : {3, 5, 14}) {
    for (const double k : {5.0, 300.0, 5e4}) {
      SCOPED_TRACE(std::to_string(n) + " sites, k = " + std::to_string(k));
      Sites s;
      for (int j = 0; j < n; ++j) {
        s.Ome.push_back(shift(random));
        s.P.push_back(1.0 / n);
        s.T2.push_back(0.05);
      }
      s.coefficients.assign(static_cast<std::size_t>(n * (n - 1) / 2), 1.0);
      const std::vector<double> grid = evenGrid(-2500, 2500, 501);
      const std::vector<double> values = spectrumOf(s, k, grid);
      const double top = *std::max_element(values.begin(), values.end());
      for (std::size_t i = 0; i < grid.size(); ++i) {
        EXPECT_NEAR(values[i], equalLifetimesLineshape(s, k, grid[i]), 1e-9 * top)
            << "at " << grid[i] << " Hz";
      }
    }
  }
}

TEST(Physics, EveryColumnOfTheExchangeMatrixSumsToMinusOneOverT2) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> population(0.1, 3), relaxation(0.01, 2), coefficient(0, 5);
  for (const int n : {2, 4, 9, 14}) {
    SCOPED_TRACE(n);
    std::vector<double> P(static_cast<std::size_t>(n)), T2(P.size());
    double total = 0;
    for (auto& p : P) total += (p = population(random));
    for (auto& p : P) p /= total;
    for (auto& t : T2) t = relaxation(random);
    std::vector<double> coefficients(static_cast<std::size_t>(n * (n - 1) / 2));
    for (auto& c : coefficients) c = coefficient(random);
    const double rate = 250;
    const std::vector<double> R = buildExchangeMatrix(n, P, T2, rate, coefficients);
    for (int c = 0, L = 0; c < n; ++c) {
      long double column = 0, magnitude = 0;
      for (int r = 0; r < n; ++r) {
        const double entry = R[static_cast<std::size_t>(r * n + c)];
        column += entry;
        magnitude += std::fabs(entry);
        if (r != c) {
          EXPECT_GE(entry, 0);  // rates are never negative off the diagonal
        }
      }
      EXPECT_NEAR(static_cast<double>(column), -1 / T2[static_cast<std::size_t>(c)],
                  static_cast<double>(1e-14L * magnitude));
      // Detailed balance: P_a k(a->b) = P_b k(b->a).
      for (int b = c + 1; b < n; ++b, ++L) {
        const double forward = R[static_cast<std::size_t>(b * n + c)],
                     backward = R[static_cast<std::size_t>(c * n + b)];
        EXPECT_EQ(forward, rate * coefficients[static_cast<std::size_t>(L)]);
        EXPECT_NEAR(P[static_cast<std::size_t>(c)] * forward, P[static_cast<std::size_t>(b)] * backward,
                    1e-14 * P[static_cast<std::size_t>(c)] * forward);
      }
    }
  }
}

TEST(Physics, TheIntegratedSpectrumDoesNotDependOnTheRate) {
  // Each site's Lorentzian 10000 T2 / (1 + (2 pi T2 x)^2) has the area 5000, so the
  // whole spectrum has the area 5000 whatever the exchange; the range is wide enough for
  // the tails to lose under 1e-3 of it.
  const Sites s{{-300, 100, 250}, {0.2, 0.5, 0.3}, {0.05, 0.08, 0.03}, {1, 0.5, 2}};
  const std::vector<double> grid = evenGrid(-40000, 40000, 160001);
  for (const double k : {0.0, 1.0, 200.0, 5e3, 1e6}) {
    SCOPED_TRACE(k);
    const std::vector<double> values = spectrumOf(s, k, grid);
    double area = 0;
    for (std::size_t i = 1; i < grid.size(); ++i)
      area += (values[i] + values[i - 1]) / 2 * (grid[i] - grid[i - 1]);
    EXPECT_NEAR(area, 5000, 5);
  }
}

}  // namespace
