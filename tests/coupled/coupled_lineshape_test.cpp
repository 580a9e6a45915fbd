// The coupled model against results found without it: the closed form of an AB system in
// mutual exchange, the run's exact uncoupled spectrum when every J is 0, a diagonalisation
// in Hilbert space at k = 0, the uncoupled two-site result for A2 = A2', and invariants:
// exchange of equivalent spins changes nothing, the area does not depend on the rates,
// relabelling spins and species changes nothing. Every comparison is made on both routes
// (poles of an eigendecomposition, and the per-point Hessenberg solve).

#include "coupled/coupled_lineshape.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/spin_system.h"
#include "curve_difference.h"
#include "reference_spectrum.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

std::vector<double> evenGrid(double from, double to, int points) {
  std::vector<double> grid;
  for (int i = 0; i < points; ++i) grid.push_back(from + (to - from) * i / (points - 1));
  return grid;
}

// Returns the largest difference relative to the peak of `expected`.
double relativeDifference(const std::vector<double>& actual, const std::vector<double>& expected) {
  return largestDifference(actual, expected) / peakOf(expected);
}

struct Spectrum {
  std::vector<double> absorption, dispersion;
};

Spectrum computed(const CoupledSystem& system, const CoupledParameters& p, const std::vector<double>& nu,
                  bool hessenberg = false, unsigned threads = 0) {
  CoupledLineshape model(system);
  model.forceHessenberg(hessenberg);
  Spectrum s{std::vector<double>(nu.size()), std::vector<double>(nu.size())};
  CoupledControl control;
  control.threads = threads;
  EXPECT_TRUE(model.compute(p, nu, s.absorption, s.dispersion, control));
  return s;
}

CoupledParameters atRate(double rate) {
  CoupledParameters p;
  p.rate = rate;
  return p;
}

// One species; spins named S0, S1, ... at the shifts given.
CoupledSpecies species(const std::string& name, double population, double t2, const std::vector<double>& ppm,
                       const std::vector<CoupledCoupling>& couplings = {}) {
  CoupledSpecies s;
  s.name = name;
  s.population = population;
  s.t2 = t2;
  for (std::size_t i = 0; i < ppm.size(); ++i) {
    std::string spin = std::to_string(i);
    spin.insert(spin.begin(), 'S');  // not "S" + ...: GCC 12 warns falsely of an overlapping copy
    s.spins.push_back({spin, ppm[i]});
  }
  s.couplings = couplings;
  return s;
}

// An AB system at 400 MHz in mutual exchange A <-> B.
CoupledSystem abSystem(double ppmA, double ppmB, double j, double t2) {
  CoupledSystem s;
  s.mhz = 400;
  s.species.push_back(species("ab", 1, t2, {ppmA, ppmB}, {{0, 1, j, false}}));
  s.exchanges.push_back({0, 0, {1, 0}, 1.0});
  return s;
}

const char* routeName(bool hessenberg) { return hessenberg ? "Hessenberg route" : "eigenvalue route"; }

TEST(CoupledLineshape, AbExchangeFollowsItsClosedForm) {
  // A(nu) = Re sum_{s=+-1} 1 / [i 2pi (nu - m) + R2 + pi^2 D^2 / (i 2pi (nu - m + s J) + R2 + 2k)],
  // whose area is 1; the model's is 10000 / 2.
  const double ppmA = 3.10, ppmB = 3.30, J = -12.5, t2 = 0.3;
  const CoupledSystem system = abSystem(ppmA, ppmB, J, t2);
  const double nuA = ppmA * 400, nuB = ppmB * 400, mean = (nuA + nuB) / 2, delta = nuB - nuA, R2 = 1 / t2;
  const std::vector<double> nu = evenGrid(mean - 150, mean + 150, 3001);
  for (double k : {0.0, 1.0, 10.0, 40.0, 100.0, 177.7, 400.0, 1e3, 1e4, 1e5}) {
    std::vector<double> expected;
    for (double f : nu) {
      Complex sum = 0;
      for (int s : {-1, 1}) {
        const Complex inner = Complex(R2 + 2 * k, 2 * kPi * (f - mean + s * J));
        sum += 1.0 / (Complex(R2, 2 * kPi * (f - mean)) + kPi * kPi * delta * delta / inner);
      }
      expected.push_back(5000 * sum.real());
    }
    for (bool hessenberg : {false, true}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", " + routeName(hessenberg));
      EXPECT_LE(relativeDifference(computed(system, atRate(k), nu, hessenberg).absorption, expected), 1e-9);
    }
  }
}

// Two species of three uncoupled spins: X (population 2) with A <-> B mutual at 1.3 k, and
// X -> Y (population 1) with a -> a, b -> c, c -> b at 0.7 k. As sites of the uncoupled
// model: Xa, Xb, Xc, Ya, Yb, Yc with populations 2:2:2:1:1:1 and the same rates.
CoupledSystem sixSitesCoupledAtZero(bool weakZeros) {
  CoupledSystem s;
  s.mhz = 300;
  // Couplings of 0 Hz, strong or weak, must change nothing.
  s.species.push_back(species("X", 2, 0.2, {1.0, 1.5, 2.2}, {{0, 1, 0.0, weakZeros}, {1, 2, 0.0, false}}));
  s.species.push_back(species("Y", 1, 0.05, {1.1, 2.4, 1.9}));
  s.exchanges.push_back({0, 0, {1, 0, 2}, 1.3});
  s.exchanges.push_back({0, 1, {0, 2, 1}, 0.7});
  return s;
}

SpinSystemFile sixSitesUncoupled() {
  SpinSystemFile s;
  s.n = 6;
  s.Larmour = 300;
  s.shifts = {1.0, 1.5, 2.2, 1.1, 2.4, 1.9};
  s.P = {2.0 / 9, 2.0 / 9, 2.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9};
  s.T2 = {0.2, 0.2, 0.2, 0.05, 0.05, 0.05};
  // Pairs (1,2), (1,3), ..., (5,6): Xa-Xb 1.3; Xa-Ya, Xb-Yc, Xc-Yb 0.7.
  s.coefficients = {1.3, 0, 0.7, 0, 0, 0, 0, 0, 0.7, 0, 0.7, 0, 0, 0, 0};
  return s;
}

TEST(CoupledLineshape, WithoutCouplingsEqualsTheRunsUncoupledSpectrum) {
  const SpinSystemFile uncoupled = sixSitesUncoupled();
  const std::vector<double> nu = evenGrid(200, 800, 2401);
  struct Case {
    double rate, shift, width;
    std::vector<double> moves = {};  // Hz, of each spin in file order: of each site
  };
  const std::vector<double> moves = {3.0, -2.5, 0.0, 1.5, 0.0, -4.0};
  for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{60, 0, 0}, Case{600, 0, 0}, Case{2e4, 0, 0},
                        Case{80, 4.5, 2.0}, Case{0, 0, 0, moves}, Case{150, 1.0, 0, moves}}) {
    SpinSystemFile sites = uncoupled;
    for (std::size_t i = 0; i < c.moves.size(); ++i) sites.shifts[i] += c.moves[i] / sites.Larmour;
    const std::vector<double> expected = referenceSpectrum(sites, c.rate, nu, c.shift, c.width);
    CoupledParameters p;
    p.rate = c.rate;
    p.shift = c.shift;
    p.width = c.width;
    p.spinShifts = c.moves;
    for (bool weak : {false, true}) {
      for (bool hessenberg : {false, true}) {
        SCOPED_TRACE("k = " + std::to_string(c.rate) + ", shift " + std::to_string(c.shift) + ", width " +
                     std::to_string(c.width) + (c.moves.empty() ? "" : ", spins moved") +
                     (weak ? ", weak zeros, " : ", ") + routeName(hessenberg));
        EXPECT_LE(relativeDifference(computed(sixSitesCoupledAtZero(weak), p, nu, hessenberg).absorption, expected),
                  1e-9);
      }
    }
  }
}

// The static spectrum of one species from its Hamiltonian in Hilbert space, built from
// Kronecker products of the spin operators and diagonalised: a Lorentzian of 1/T2 at each
// E_s - E_r with weight |<r|F-|s>|^2 / 2^(n-1) (the model's normalisation with one
// species), as absorption and dispersion.
Spectrum hilbertSpectrum(const CoupledSpecies& s, double mhz, const std::vector<double>& nu) {
  const int n = static_cast<int>(s.spins.size()), dim = 1 << n;
  using Matrix = Eigen::MatrixXcd;
  const Matrix one = Matrix::Identity(2, 2);
  Matrix ix(2, 2), iy(2, 2), iz(2, 2), lower(2, 2);
  // Basis |up>, |down>.
  ix << 0, 0.5, 0.5, 0;
  iy << 0, Complex(0, -0.5), Complex(0, 0.5), 0;
  iz << 0.5, 0, 0, -0.5;
  lower << 0, 0, 1, 0;
  const auto on = [&](const Matrix& op, int spin) {
    Matrix result = Matrix::Identity(1, 1);
    for (int i = 0; i < n; ++i) {
      const Matrix& factor = i == spin ? op : one;
      Matrix next(result.rows() * 2, result.cols() * 2);
      for (int a = 0; a < result.rows(); ++a)
        for (int b = 0; b < result.cols(); ++b) next.block(2 * a, 2 * b, 2, 2) = result(a, b) * factor;
      result = next;
    }
    return result;
  };
  Matrix H = Matrix::Zero(dim, dim), Fminus = Matrix::Zero(dim, dim);
  for (int i = 0; i < n; ++i) {
    H += s.spins[static_cast<std::size_t>(i)].ppm * mhz * on(iz, i);
    Fminus += on(lower, i);
  }
  for (const CoupledCoupling& c : s.couplings) {
    const int a = static_cast<int>(c.a), b = static_cast<int>(c.b);
    H += c.j * on(iz, a) * on(iz, b);
    if (!c.weak) H += c.j * (on(ix, a) * on(ix, b) + on(iy, a) * on(iy, b));
  }
  Eigen::SelfAdjointEigenSolver<Matrix> eigen(H);
  const Matrix& V = eigen.eigenvectors();
  const Matrix F = V.adjoint() * Fminus * V;
  const double R = 1 / s.t2;
  Spectrum out{std::vector<double>(nu.size(), 0.0), std::vector<double>(nu.size(), 0.0)};
  for (int r = 0; r < dim; ++r) {
    for (int q = 0; q < dim; ++q) {
      const double weight = std::norm(F(r, q)) / (1 << (n - 1)) / n;  // populations over n spins
      if (weight < 1e-14) continue;
      const double line = eigen.eigenvalues()(q) - eigen.eigenvalues()(r);
      for (std::size_t i = 0; i < nu.size(); ++i) {
        const double D = 2 * kPi * (nu[i] - line);
        out.absorption[i] += 10000 * weight * R / (R * R + D * D);
        out.dispersion[i] += 10000 * weight * D / (R * R + D * D);
      }
    }
  }
  return out;
}

TEST(CoupledLineshape, WithoutExchangeEqualsTheHilbertSpaceSpectrum) {
  // Four spins of a strongly coupled AA'BB'-like system with one weak pair, at 100 MHz.
  CoupledSystem system;
  system.mhz = 100;
  system.species.push_back(species("four", 1.0, 0.4, {2.00, 2.05, 2.20, 2.31},
                                   {{0, 1, 15.0, false},
                                    {0, 2, 7.2, false},
                                    {1, 3, 6.8, false},
                                    {0, 3, 0.9, false},
                                    {1, 2, -1.4, false},
                                    {2, 3, 11.0, true}}));
  const std::vector<double> nu = evenGrid(150, 280, 5201);
  const Spectrum expected = hilbertSpectrum(system.species[0], system.mhz, nu);
  for (bool hessenberg : {false, true}) {
    SCOPED_TRACE(routeName(hessenberg));
    const Spectrum s = computed(system, atRate(0), nu, hessenberg);
    EXPECT_LE(relativeDifference(s.absorption, expected.absorption), 1e-9);
    EXPECT_LE(relativeDifference(s.dispersion, expected.dispersion), 1e-9);
  }
}

TEST(CoupledLineshape, ExchangeOfEquivalentSpinsChangesNothing) {
  // A2X: the two A spins share shift and coupling to X, so their exchange is invisible.
  CoupledSystem system;
  system.mhz = 60;
  system.species.push_back(
      species("A2X", 1, 0.5, {2.0, 2.0, 2.3}, {{0, 1, -13.0, false}, {0, 2, 7.5, false}, {1, 2, 7.5, false}}));
  system.exchanges.push_back({0, 0, {1, 0, 2}, 1.0});
  const std::vector<double> nu = evenGrid(90, 170, 1601);
  const std::vector<double> still = computed(system, atRate(0), nu).absorption;
  for (double k : {1.0, 30.0, 1e3, 1e5}) {
    for (bool hessenberg : {false, true}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", " + routeName(hessenberg));
      EXPECT_LE(relativeDifference(computed(system, atRate(k), nu, hessenberg).absorption, still), 1e-9);
    }
  }
}

TEST(CoupledLineshape, EquivalentPairsInExchangeAreTheUncoupledTwoSiteResult) {
  // A2 (population 3, J 12 Hz) -> A2' (population 1, J -4 Hz): the couplings within each
  // equivalent pair do not show, so this is two sites in exchange.
  CoupledSystem system;
  system.mhz = 200;
  system.species.push_back(species("A2", 3, 0.3, {1.0, 1.0}, {{0, 1, 12.0, false}}));
  system.species.push_back(species("A2'", 1, 0.3, {1.4, 1.4}, {{0, 1, -4.0, false}}));
  system.exchanges.push_back({0, 1, {1, 0}, 0.8});
  SpinSystemFile sites;
  sites.n = 2;
  sites.Larmour = 200;
  sites.shifts = {1.0, 1.4};
  sites.P = {0.75, 0.25};
  sites.T2 = {0.3, 0.3};
  sites.coefficients = {0.8};
  const std::vector<double> nu = evenGrid(150, 330, 1801);
  for (double k : {0.0, 5.0, 80.0, 300.0, 1e4}) {
    const std::vector<double> expected = referenceSpectrum(sites, k, nu);
    for (bool hessenberg : {false, true}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", " + routeName(hessenberg));
      EXPECT_LE(relativeDifference(computed(system, atRate(k), nu, hessenberg).absorption, expected), 1e-9);
    }
  }
}

// An ABX species whose A and B exchange, and a second conformer it turns into.
CoupledSystem abxWithConformer() {
  CoupledSystem s;
  s.mhz = 250;
  s.species.push_back(
      species("one", 2.0, 0.25, {3.00, 3.08, 4.10}, {{0, 1, -14.0, false}, {0, 2, 6.0, false}, {1, 2, 9.5, false}}));
  s.species.push_back(
      species("two", 1.0, 0.15, {3.03, 3.12, 4.00}, {{0, 1, -12.0, false}, {0, 2, 2.0, false}, {1, 2, 4.0, true}}));
  s.exchanges.push_back({0, 0, {1, 0, 2}, 1.0});
  s.exchanges.push_back({0, 1, {0, 1, 2}, 0.4});
  return s;
}

TEST(CoupledLineshape, AreaDoesNotDependOnTheRates) {
  // The integral of the absorption is 10000 / 2 times u^T rho0 = 1. Integrated by the
  // trapezoid rule over +-W around the lines; beyond, the absorption falls off as
  // 10000 Rbar / omega^2 with Rbar the populations' mean of 1/T2 (sum over spins), whose
  // integral over both tails is 2 * 10000 Rbar / (4 pi^2 W).
  const CoupledSystem system = abxWithConformer();
  const double centre = CoupledLineshape(system).centre();
  const double W = 4000;
  // A step of 0.1 Hz, a sixth of the narrowest line's half width (0.64 Hz): the rule's
  // error on a line is of the order exp(-2 pi half width / step).
  const std::vector<double> nu = evenGrid(centre - W, centre + W, 80001);
  const double step = nu[1] - nu[0];
  // Spins weigh by their species' population: 3 spins of population 2, 3 of population 1.
  const double Rbar = (3 * 2.0 / 0.25 + 3 * 1.0 / 0.15) / 9;
  const double tails = 2 * 10000 * Rbar / (4 * kPi * kPi * W);
  for (double k : {0.0, 20.0, 150.0, 1e3, 1e5}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    const std::vector<double> a = computed(system, atRate(k), nu).absorption;
    double area = (a.front() + a.back()) / 2;
    for (std::size_t i = 1; i + 1 < a.size(); ++i) area += a[i];
    area = area * step + tails;
    EXPECT_NEAR(area, 5000, 5000 * 2e-6);
  }
}

TEST(CoupledLineshape, RelabellingSpinsAndSpeciesChangesNothing) {
  const CoupledSystem original = abxWithConformer();
  // The species in the other order, and the spins of each in another order: old spin i
  // is new spin order[i].
  const std::vector<std::size_t> order = {2, 0, 1};
  CoupledSystem relabelled;
  relabelled.mhz = original.mhz;
  for (std::size_t c : {1U, 0U}) {
    const CoupledSpecies& s = original.species[c];
    CoupledSpecies t = s;
    for (std::size_t i = 0; i < s.spins.size(); ++i) t.spins[order[i]] = s.spins[i];
    for (CoupledCoupling& j : t.couplings) {
      j.a = order[j.a];
      j.b = order[j.b];
    }
    relabelled.species.push_back(t);
  }
  for (const CoupledExchange& x : original.exchanges) {
    CoupledExchange y = x;
    y.from = 1 - x.from;
    y.to = 1 - x.to;
    for (std::size_t i = 0; i < x.map.size(); ++i) y.map[order[i]] = order[x.map[i]];
    relabelled.exchanges.push_back(y);
  }
  const std::vector<double> nu = evenGrid(700, 1100, 2001);
  for (double k : {0.0, 35.0, 600.0}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    const Spectrum a = computed(original, atRate(k), nu), b = computed(relabelled, atRate(k), nu);
    EXPECT_LE(relativeDifference(b.absorption, a.absorption), 1e-9);
    EXPECT_LE(relativeDifference(b.dispersion, a.dispersion), 1e-9);
  }
}

TEST(CoupledLineshape, NearAnExceptionalPointSolvesPerPoint) {
  // With J = 0 the AB blocks are two equal sites, defective at k = pi (nu_B - nu_A).
  const CoupledSystem system = abSystem(3.0, 3.5, 0.0, 0.1);
  const double k = kPi * 200;
  SpinSystemFile sites;
  sites.n = 2;
  sites.Larmour = 400;
  sites.shifts = {3.0, 3.5};
  sites.P = {0.5, 0.5};
  sites.T2 = {0.1, 0.1};
  sites.coefficients = {1.0};
  const std::vector<double> nu = evenGrid(1000, 1600, 1201);
  CoupledLineshape model(system);
  std::vector<double> absorption(nu.size());
  ASSERT_TRUE(model.compute(atRate(k), nu, absorption));
  EXPECT_NE(std::find(model.lastRoutes().begin(), model.lastRoutes().end(), BlockRoute::Hessenberg),
            model.lastRoutes().end());
  EXPECT_LE(relativeDifference(absorption, referenceSpectrum(sites, k, nu)), 1e-9);
}

TEST(CoupledLineshape, BlocksHaveTheSizesOfTheCoherencesByM) {
  // The largest block of one species of n spins: max over k of C(n,k) C(n,k+1).
  const std::size_t largest[] = {2, 9, 24, 100, 300, 1225, 3920};
  for (std::size_t n = 2; n <= 8; ++n) {
    SCOPED_TRACE(std::to_string(n) + " spins");
    CoupledSystem s;
    s.species.push_back(species("s", 1, 1, std::vector<double>(n, 1.0)));
    const std::vector<std::size_t> sizes = CoupledLineshape(s).blockSizes();
    EXPECT_EQ(sizes.size(), n);
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), largest[n - 2]);
  }
  // Species joined by exchange share blocks; a species on its own has its own.
  CoupledSystem s = abxWithConformer();
  s.species.push_back(species("alone", 1, 1, {1.0, 2.0}));
  EXPECT_EQ(CoupledLineshape(s).blockSizes(), (std::vector<std::size_t>{6, 18, 6, 2, 2}));
}

TEST(CoupledLineshape, GivesTheSameNumbersOnAnyNumberOfThreads) {
  const CoupledSystem system = abxWithConformer();
  const std::vector<double> nu = evenGrid(700, 1100, 3001);
  const Spectrum one = computed(system, atRate(90), nu, false, 1);
  const Spectrum two = computed(system, atRate(90), nu, false, 2);
  EXPECT_EQ(one.absorption, two.absorption);
  EXPECT_EQ(one.dispersion, two.dispersion);
}

TEST(CoupledLineshape, ReportsProgressAndStopsWhenCancelled) {
  CoupledSystem system;
  system.mhz = 400;
  system.species.push_back(species("five", 1, 0.5, {1.0, 1.1, 1.3, 1.35, 1.6},
                                   {{0, 1, 7.0, false}, {1, 2, 7.0, false}, {2, 3, 7.0, false}, {3, 4, 7.0, false}}));
  const std::vector<double> nu = evenGrid(300, 700, 2000);
  std::vector<double> absorption(nu.size());
  CoupledLineshape model(system);
  model.forceHessenberg(true);
  double last = -1;
  bool rising = true;
  CoupledControl control;
  control.threads = 1;
  control.progress = [&](double done) {
    rising = rising && done >= last;
    last = done;
  };
  ASSERT_TRUE(model.compute(atRate(10), nu, absorption, {}, control));
  EXPECT_TRUE(rising);
  EXPECT_DOUBLE_EQ(last, 1.0);

  std::atomic<bool> cancel{false};
  control.progress = [&](double done) {
    if (done > 0.2) cancel = true;
  };
  control.cancel = &cancel;
  EXPECT_FALSE(model.compute(atRate(10), nu, absorption, {}, control));
}

TEST(CoupledLineshape, RefusesWhatItCannotCompute) {
  CoupledSystem bad = abSystem(3.1, 3.3, -12.5, 0.3);
  bad.species[0].t2 = -1;
  EXPECT_THROW_MSG(CoupledLineshape{bad}, InternalError, "the T2 of species 'ab' must be positive");

  CoupledLineshape model(abSystem(3.1, 3.3, -12.5, 0.3));
  const std::vector<double> nu = {1240, 1250};
  std::vector<double> shorter(1);
  EXPECT_THROW(model.compute(atRate(1), nu, shorter), InternalError);
  CoupledParameters threeSpins;
  threeSpins.spinShifts = {1, 2, 3};
  std::vector<double> values(2);
  EXPECT_THROW_MSG(model.compute(threeSpins, nu, values), InternalError, "shifts for 3 spins in a system of 2");
  std::vector<double> absorption(2);
  EXPECT_THROW(model.compute(atRate(std::numeric_limits<double>::infinity()), nu, absorption), FloatError);
  CoupledParameters p;
  p.width = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(model.compute(p, nu, absorption), FloatError);
}

}  // namespace
