// The fast model against the run's exact arithmetic (core/spectrum.h) at the same
// frequencies, across regimes, sizes and the neighbourhood of a defective matrix; its
// dispersion and phase convention against closed forms; the parameters a fit varies; its
// errors; copies and threads.

#include "model/fast_lineshape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/float_env.h"
#include "closed_forms.h"
#include "curve_difference.h"
#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "model/ppm_lineshape.h"
#include "recording_notifier.h"
#include "reference_spectrum.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Checks FastLineshape, and PpmLineshape at the end, against slower or analytic references at the
// same frequencies. The systems built by the helpers go to the model and to exactSpectrum or
// twoSiteValue, and the largest difference must stay within 1e-9 of the peak. Measuring against
// the peak keeps the far wings, where values are tiny, from deciding the result. Other tests cover
// the switch between the two ways of solving, the errors, and copying and assignment of a model.
// lastUsedDirectSolve and lastCondition tell about the latest compute, so they are read after it.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The run's spectrum at the model's parameters.
std::vector<double> exactSpectrum(const SpinSystemFile& s, const ModelParameters& p,
                                  const std::vector<double>& nu) {
  // Every field of p is handed on, so a parameter that the fast model ignored would show up as a
  // difference.
  return referenceSpectrum(s, p.rate, nu, p.shift, p.width, p.siteShifts);
}

// Both ends are included, so points must be at least 2 or the division is by zero. From 1000 to
// 1600 with 12001 points the step is 600 / 12000 = 0.05.
std::vector<double> evenGrid(double from, double to, int points) {
  std::vector<double> grid;
  for (int i = 0; i < points; ++i) grid.push_back(from + (to - from) * i / (points - 1));
  return grid;
}

// Every site's frequency band with 300 Hz to spare on both sides.
std::vector<double> gridOver(const SpinSystemFile& s, int points) {
  // Needs at least one site, since the iterators are dereferenced. A shift in ppm times the
  // spectrometer frequency in MHz gives Hz: threeSites runs from 1.2 * 400 - 300 = 180 to 3.1 *
  // 400 + 300 = 1540.
  const auto [low, high] = std::minmax_element(s.shifts.begin(), s.shifts.end());
  return evenGrid(*low * s.Larmour - 300, *high * s.Larmour + 300, points);
}

// Two sites 200 Hz apart at 400 MHz with equal populations and T2: M is defective at
// k = pi 200 s^-1.
SpinSystemFile twoEqualSites() { return {2, 400, {3.0, 3.5}, {0.5, 0.5}, {0.1, 0.1}, {1.0}}; }

// Lines at 1200 and 1360 Hz with 1/T2 of 5 and 20 s^-1, so that swapping the sites' populations or
// widths would change the spectrum.
SpinSystemFile twoUnequalSites() { return {2, 400, {3.0, 3.4}, {0.3, 0.7}, {0.2, 0.05}, {1.0}}; }

// Sites at 480, 940 and 1240 Hz, populations 1:2:1; sites 2 and 3 do not exchange.
SpinSystemFile threeSites() {
  // The coefficients follow the pairs in the order 1-2, 1-3, 2-3, so the closing 0.0 is the pair
  // that does not exchange.
  return {3, 400, {1.2, 2.35, 3.1}, {0.25, 0.5, 0.25}, {0.5, 0.5, 0.4}, {1.0, 0.5, 0.0}};
}

// `sites` sites 0.5 ppm apart at 400 MHz with populations 1:2:3:4:1:..., T2 from 0.05 s
// to 0.3 s, coefficients from 0.2 to 1 with every fourth pair not exchanging, and the
// last site exchanging with none.
SpinSystemFile manySites(int sites) {
  SpinSystemFile s{sites, 400, {}, {}, {}, {}};
  double total = 0;
  for (int j = 0; j < sites; ++j) {
    s.shifts.push_back(0.5 + 0.5 * j);
    s.P.push_back(1.0 + j % 4);
    total += s.P.back();
    s.T2.push_back(0.05 + 0.25 * (j % 5) / 4);
  }
  // The raw weights become fractions that sum to 1. Six sites have weights 1, 2, 3, 4, 1, 2 with a
  // total of 13, so the first population is 1/13.
  for (double& P : s.P) P /= total;
  // L numbers the pairs across both loops and is not reset for each a, which gives n(n - 1)/2
  // coefficients, 15 for six sites. For those, L = 3 is the pair of the first and fifth sites and
  // gets 0, while L = 5, the second and third, gets 0.2 + 0.2 * 0 = 0.2.
  for (int a = 0, L = 0; a < sites; ++a) {
    for (int b = a + 1; b < sites; ++b, ++L) {
      s.coefficients.push_back(b == sites - 1 || L % 4 == 3 ? 0.0 : 0.2 + 0.2 * (L % 5));
    }
  }
  return s;
}

TEST(FastLineshape, AgreesWithTheExactRunAcrossRegimesAndSizes) {
  struct Case {
    const char* name;
    SpinSystemFile system;
    double rate;
  };
  const Case cases[] = {
      {"2 equal sites, slow", twoEqualSites(), 10},
      {"2 equal sites, coalescence", twoEqualSites(), 444},
      {"2 equal sites, fast", twoEqualSites(), 1e5},
      {"2 sites, unequal populations and T2, slow", twoUnequalSites(), 15},
      {"2 sites, unequal populations and T2, coalescence", twoUnequalSites(), 400},
      {"2 sites, unequal populations and T2, fast", twoUnequalSites(), 2e5},
      {"3 sites, one pair not exchanging, slow", threeSites(), 5},
      {"3 sites, one pair not exchanging, coalescence", threeSites(), 800},
      {"3 sites, one pair not exchanging, fast", threeSites(), 1e5},
      {"6 sites, slow", manySites(6), 10},
      {"6 sites, coalescence", manySites(6), 500},
      {"6 sites, fast", manySites(6), 1e5},
      {"14 sites, slow", manySites(14), 10},
      {"14 sites, coalescence", manySites(14), 700},
      {"14 sites, fast", manySites(14), 1e6},
      {"2 equal sites, no exchange", twoEqualSites(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> nu = gridOver(c.system, 4001);
    ModelParameters p;
    p.rate = c.rate;
    const std::vector<double> exact = exactSpectrum(c.system, p, nu);
    FastLineshape model(c.system);
    std::vector<double> absorption(nu.size());
    model.compute(p, nu, absorption);
    const double relative = largestDifference(absorption, exact) / peakOf(exact);
    // The printed figures are for the reader only; the expectations below decide the test.
    std::printf("%-50s  %-9s  condition %9.3g  largest difference %.2g x peak\n", c.name,
                model.lastUsedDirectSolve() ? "solve" : "eigen", model.lastCondition(), relative);
    EXPECT_LE(relative, 1e-9);
    // A fallback to solving each point would still give the right values, so accuracy alone would
    // not reveal that the faster path had been lost.
    EXPECT_FALSE(model.lastUsedDirectSolve());
  }
}

// The value S = -10000 1^T A^-1 P of two sites, from the closed form in the extended format.
std::complex<long double> twoSiteValue(const SpinSystemFile& s, double rate, double nu) {
  // Each product has a long double factor, so the conversion to Hz is not first rounded to double.
  // The order is both frequencies, both populations, both T2.
  const closed_forms::TwoSites<long double> sites{s.shifts[0] * static_cast<long double>(s.Larmour),
                                                  s.shifts[1] * static_cast<long double>(s.Larmour),
                                                  s.P[0], s.P[1], s.T2[0], s.T2[1]};
  // The closed form takes the rate of the pair itself, hence the overall rate times the pair's
  // only coefficient.
  return closed_forms::twoSiteValue<long double>(sites, rate * static_cast<long double>(s.coefficients[0]), nu);
}

TEST(FastLineshape, AroundTheDefectiveRateItAgreesAndFallsBackToASolvePerPoint) {
  // At k = pi 200 the two eigenvalues of M meet and V is singular; within about 2e-10 of
  // it the condition exceeds the threshold and every point is solved.
  const SpinSystemFile s = twoEqualSites();
  const double defective = std::numbers::pi * 200;
  struct Case {
    double distance;  // relative to the defective rate
    bool solved;      // the path expected
  };
  // The distances approach the defective rate from both sides and bracket the switch between 1e-12
  // and 1e-9. At 1e-12 the rate is off by only about 6e-10 s^-1.
  const Case cases[] = {{-1e-6, false}, {-1e-9, false}, {-1e-12, true}, {0, true},
                        {1e-12, true},  {1e-9, false},  {1e-6, false}};
  const std::vector<double> nu = evenGrid(1000, 1600, 12001);
  // One model serves all the cases, so it goes from eigenvalues to solving and back again, and
  // nothing left over from one path may disturb the other.
  FastLineshape model(s);
  for (const Case& c : cases) {
    const std::string name = "k = pi 200 (1 + " + std::to_string(c.distance) + ")";
    SCOPED_TRACE(name);
    ModelParameters p;
    p.rate = defective * (1 + c.distance);
    const std::vector<double> exact = exactSpectrum(s, p, nu);
    std::vector<double> absorption(nu.size()), dispersion(nu.size());
    model.compute(p, nu, absorption, dispersion);
    const double peak = peakOf(exact);
    const double relative = largestDifference(absorption, exact) / peak;
    double dispersionDifference = 0;
    for (std::size_t i = 0; i < nu.size(); ++i) {
      // The exact run supplies absorption only, so dispersion is checked against the imaginary
      // part of the closed form. It is scaled by the absorption peak because dispersion itself
      // passes through zero.
      const double closed = static_cast<double>(twoSiteValue(s, p.rate, nu[i]).imag());
      dispersionDifference = std::max(dispersionDifference, std::fabs(dispersion[i] - closed) / peak);
    }
    std::printf(
        "defective rate x (1 %+.0e): %-5s  condition %9.3g  largest difference %.2g x peak, dispersion "
        "%.2g\n",
        c.distance, model.lastUsedDirectSolve() ? "solve" : "eigen", model.lastCondition(), relative,
        dispersionDifference);
    EXPECT_LE(relative, 1e-9);
    EXPECT_LE(dispersionDifference, 1e-9);
    EXPECT_EQ(model.lastUsedDirectSolve(), c.solved);
    // The path reported and the condition reported must tell the same story: solving point by
    // point goes with a condition strictly above the threshold.
    EXPECT_EQ(model.lastCondition() > kDirectSolveCondition, c.solved);
  }
}

TEST(FastLineshape, DispersionOfTwoExchangingSitesMatchesTheClosedForm) {
  for (const SpinSystemFile& s : {twoEqualSites(), twoUnequalSites()}) {
    for (double rate : {20.0, 444.0, 3000.0}) {
      SCOPED_TRACE("P1 " + std::to_string(s.P[0]) + ", k " + std::to_string(rate));
      const std::vector<double> nu = evenGrid(900, 1700, 1601);
      FastLineshape model(s);
      std::vector<double> absorption(nu.size()), dispersion(nu.size());
      model.compute({rate, 0, 0, {}}, nu, absorption, dispersion);
      double peak = 0, largest = 0;
      for (std::size_t i = 0; i < nu.size(); ++i) {
        const std::complex<long double> closed = twoSiteValue(s, rate, nu[i]);
        // The peak is known only after the whole grid, so absolute differences are collected here
        // and compared with it after the loop.
        peak = std::max(peak, static_cast<double>(closed.real()));
        largest = std::max({largest, std::fabs(absorption[i] - static_cast<double>(closed.real())),
                            std::fabs(dispersion[i] - static_cast<double>(closed.imag()))});
      }
      EXPECT_LE(largest, 1e-9 * peak);
    }
  }
}

TEST(FastLineshape, PhaseCombinesAsTheUsualCorrectionOfTheFourierTransform) {
  // One line at 1200 Hz, 1/T2 = 10 s^-1: absorption - i dispersion is
  // 10000 / (1/T2 + 2 pi i (nu - 1200)), and cos(phi) A + sin(phi) D its real part after
  // multiplying by exp(i phi).
  const SpinSystemFile s{1, 400, {3.0}, {1.0}, {0.1}, {}};
  // The step is 0.1 Hz and the range is symmetric about the line, so both signs of the dispersion
  // are met.
  const std::vector<double> nu = evenGrid(1100, 1300, 2001);
  FastLineshape model(s);
  std::vector<double> absorption(nu.size()), dispersion(nu.size());
  model.compute({}, nu, absorption, dispersion);
  const double peak = 10000 * 0.1;
  for (std::size_t i = 0; i < nu.size(); ++i) {
    const std::complex<double> transform =
        10000.0 / std::complex<double>(10, 2 * std::numbers::pi * (nu[i] - 1200));
    EXPECT_NEAR(absorption[i], transform.real(), 1e-9 * peak);
    // The transform is A - iD, so its imaginary part is the dispersion with the sign turned. At nu
    // = 1200 the dispersion is zero, which is why the sign checks below leave that point out.
    EXPECT_NEAR(dispersion[i], -transform.imag(), 1e-9 * peak);
    if (nu[i] > 1200) {
      EXPECT_GT(dispersion[i], 0) << "above the line";
    } else if (nu[i] < 1200) {
      EXPECT_LT(dispersion[i], 0) << "below the line";
    }
    // At 1.5, close to pi / 2, the dispersion term dominates; at -2.2 both cosine and sine are
    // negative, so a wrong sign in either term shows.
    for (double phi : {0.4, 1.5, -2.2}) {
      const double phased = std::cos(phi) * absorption[i] + std::sin(phi) * dispersion[i];
      EXPECT_NEAR(phased, (std::polar(1.0, phi) * transform).real(), 1e-9 * peak);
    }
  }
}

TEST(FastLineshape, ShiftWidthAndSiteShiftsEnterAsInTheExactModel) {
  struct Case {
    const char* name;
    SpinSystemFile system;
    ModelParameters p;
  };
  // The braces hold rate, common shift, width and site shifts in that order. The site shifts are
  // either empty or one number per site, and the negative width narrows the lines.
  const Case cases[] = {
      {"common shift", threeSites(), {800, 3.5, 0, {}}},
      {"extra width", threeSites(), {800, 0, 2.0, {}}},
      {"narrowing", twoUnequalSites(), {300, 0, -1.0, {}}},
      {"site shifts", threeSites(), {800, 0, 0, {-5, 0, 12.25}}},
      {"all at once", twoUnequalSites(), {300, -7.5, 1.5, {2, -3}}},
      {"all at once, slow", manySites(6), {20, 4, 0.5, {1, 2, 3, -4, -5, -6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> nu = gridOver(c.system, 3001);
    const std::vector<double> exact = exactSpectrum(c.system, c.p, nu);
    FastLineshape model(c.system);
    std::vector<double> absorption(nu.size());
    model.compute(c.p, nu, absorption);
    EXPECT_LE(largestDifference(absorption, exact), 1e-9 * peakOf(exact));
  }
}

TEST(FastLineshape, RaisesFloatErrorsWhereNoSpectrumIsFinite) {
  struct Case {
    const char* name;
    SpinSystemFile system;
    ModelParameters p;
    std::vector<double> nu;
  };
  SpinSystemFile zeroT2 = twoEqualSites();
  zeroT2.T2[1] = 0;
  SpinSystemFile emptySite = twoEqualSites();
  emptySite.P = {1.0, 0.0};
  // Each case spoils one input and keeps the others usable. In the last one only the second
  // frequency is bad, and a single such point must fail the whole call.
  const Case cases[] = {
      {"zero T2", zeroT2, {100, 0, 0, {}}, {1200, 1300}},
      {"zero population", emptySite, {100, 0, 0, {}}, {1200, 1300}},
      {"rate not a number", twoEqualSites(), {std::nan(""), 0, 0, {}}, {1200}},
      {"infinite rate", twoEqualSites(), {kInfinity, 0, 0, {}}, {1200}},
      {"infinite shift", twoEqualSites(), {100, kInfinity, 0, {}}, {1200}},
      {"frequency not a number", twoEqualSites(), {100, 0, 0, {}}, {1200, std::nan("")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FastLineshape model(c.system);
    // The buffer has the right size, so the size check, which throws InternalError, cannot be what
    // ends the call.
    std::vector<double> absorption(c.nu.size());
    EXPECT_THROW(model.compute(c.p, c.nu, absorption), FloatError);
  }
}

TEST(FastLineshape, RefusesBuffersAndSystemsOfTheWrongSize) {
  FastLineshape model(threeSites());
  const std::vector<double> nu = {500, 600, 700};
  std::vector<double> two(2), three(3);
  EXPECT_THROW_MSG(model.compute({100, 0, 0, {}}, nu, two), InternalError,
                   "lineshape buffers of another size than the frequencies");
  // The absorption buffer fits here, so it is the optional dispersion buffer that must be caught.
  EXPECT_THROW_MSG(model.compute({100, 0, 0, {}}, nu, three, two), InternalError,
                   "lineshape buffers of another size than the frequencies");
  EXPECT_THROW_MSG(model.compute({100, 0, 0, {1, 2}}, nu, three), InternalError,
                   "site shifts for 2 sites in a system of 3");
  // Three sites need three pair coefficients, and two are left. The constructor itself refuses the
  // system, before any compute.
  SpinSystemFile broken = threeSites();
  broken.coefficients.pop_back();
  EXPECT_THROW_MSG(FastLineshape{broken}, InternalError,
                   "a spin system whose arrays do not match its number of sites");
}

TEST(FastLineshape, NoSitesGiveAFlatSpectrum) {
  FastLineshape model(SpinSystemFile{0, 400, {}, {}, {}, {}});
  const std::vector<double> nu = {0, 100};
  // Starting from 7 shows that the zeros were really written and are not just the buffers' initial
  // contents.
  std::vector<double> absorption = {7, 7}, dispersion = {7, 7};
  model.compute({100, 0, 0, {}}, nu, absorption, dispersion);
  EXPECT_EQ(absorption, std::vector<double>({0, 0}));
  EXPECT_EQ(dispersion, std::vector<double>({0, 0}));
}

TEST(FastLineshape, CopiesComputeOnTheirOwnThreadsAtOnce) {
  // A model copied for each thread of a Monte-Carlo loop: every copy agrees with the
  // exact run while the others compute.
  const SpinSystemFile s = manySites(6);
  const std::vector<double> nu = gridOver(s, 2001);
  const double rates[] = {30, 500, 20000};
  std::vector<std::vector<double>> exact;
  for (double rate : rates) exact.push_back(exactSpectrum(s, {rate, 0, 0, {}}, nu));

  const FastLineshape original(s);
  // Every result has its full size before the threads start, so each thread writes only to its own
  // vector and nothing is reallocated meanwhile.
  std::vector<std::vector<double>> results(std::size(rates), std::vector<double>(nu.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::size(rates); ++t) {
    // The copy is made on this thread as the lambda is built, and it belongs to that lambda alone;
    // mutable lets compute be called on it as a non-const object. t is captured by value because
    // the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t, copy = original]() mutable {
      // Repeating the work makes it likely that the threads really overlap.
      for (int repeat = 0; repeat < 20; ++repeat) copy.compute({rates[t], 0, 0, {}}, nu, results[t]);
    });
  }
  // All threads must have ended before the results are read and before the objects they refer to
  // are destroyed.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < std::size(rates); ++t) {
    SCOPED_TRACE(rates[t]);
    EXPECT_LE(largestDifference(results[t], exact[t]), 1e-9 * peakOf(exact[t]));
  }
}

TEST(FastLineshape, AssignedAnotherSystemItComputesThatSystem) {
  // The grid of the six-site system, -100 to 1500 Hz, also covers the lines of the two smaller
  // systems, so one buffer serves them all.
  const std::vector<double> nu = gridOver(manySites(6), 1001);
  FastLineshape model(threeSites());
  std::vector<double> values(nu.size());
  // Computing first fills the model with three-site state, which the assignments below must
  // replace entirely.
  model.compute({800, 0, 0, {}}, nu, values);
  // The size goes from 3 to 6, then to 2 and back to 3, so both growing and shrinking are covered.
  for (const SpinSystemFile& s : {manySites(6), twoUnequalSites(), threeSites()}) {
    SCOPED_TRACE(std::to_string(s.n) + " sites");
    const FastLineshape other(s);
    model = other;
    EXPECT_EQ(model.system().n, s.n);
    model.compute({800, 0, 0, {}}, nu, values);
    const std::vector<double> exact = exactSpectrum(s, {800, 0, 0, {}}, nu);
    EXPECT_LE(largestDifference(values, exact), 1e-9 * peakOf(exact));
  }
}

TEST(PpmLineshape, TakesShiftsTimesTheSpectrometerFrequency) {
  // One line at 3 ppm, 400 MHz, 1/T2 = 10 s^-1.
  PpmLineshape model(SpinSystemFile{1, 400, {3.0}, {1.0}, {0.1}, {}});
  const std::vector<double> ppm = evenGrid(2.5, 3.5, 1001);
  std::vector<double> absorption(ppm.size()), dispersion(ppm.size());
  model.compute({}, ppm, absorption, dispersion);
  for (std::size_t i = 0; i < ppm.size(); ++i) {
    // At 400 MHz one ppm is 400 Hz, so D is the angular distance from the line in rad/s. At 2.5
    // ppm it is about -1257, which leaves an absorption of about 0.063 against the peak of 1000.
    const double D = 2 * std::numbers::pi * 400 * (ppm[i] - 3.0);
    EXPECT_NEAR(absorption[i], 10000 * 10 / (100 + D * D), 1e-9 * 1000);
    EXPECT_NEAR(dispersion[i], 10000 * D / (100 + D * D), 1e-9 * 1000);
  }
  // Index 500 is 2.5 + 1.0 * 500 / 1000 = 3.0 without rounding, so D is zero and the value is
  // 10000 * 10 / 100 = 1000.
  EXPECT_EQ(absorption[500], 1000);  // exactly on the line
}

}  // namespace
