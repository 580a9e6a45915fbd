#include "coupled/coupled_lineshape.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace vorlamm {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Points per pass over the poles: their angular frequencies and sums stay in the first
// cache level while every pole is added to them.
constexpr std::size_t kPointBlock = 256;
// The eigendecomposition of a block of N costs about as much as kEigenCostPoints * N
// per-point solves on its Hessenberg form (both measured by the benchmark: 5 with LAPACK's
// solver, 15 with Eigen's); below that many points the per-point route is the cheaper one.
#ifdef VORLAMM_COUPLED_LAPACK
constexpr double kEigenCostPoints = 5;
#else
constexpr double kEigenCostPoints = 15;
#endif
// Below this much work (the sum of N^2 per point and N^3 per block) threads cost more
// than they save.
constexpr double kThreadWork = 2e6;

using Complex = std::complex<double>;

[[noreturn]] void throwNotFinite(bool nan) {
  throw FloatError(nan ? FloatFault::InvalidOperation : FloatFault::Overflow);
}

// One entry of a block's matrix, at row `row` and column `col`.
struct Entry {
  std::size_t row, col;
  double value;
};

// Returns the state with spin i of `state` moved to spin map[i].
unsigned permuted(unsigned state, const std::vector<std::size_t>& map) {
  unsigned result = 0;
  for (std::size_t i = 0; i < map.size(); ++i) {
    if ((state >> i) & 1U) result |= 1U << map[i];
  }
  return result;
}

// Returns the inverse of a one-to-one map.
std::vector<std::size_t> inverted(const std::vector<std::size_t>& map) {
  std::vector<std::size_t> inverse(map.size());
  for (std::size_t i = 0; i < map.size(); ++i) inverse[map[i]] = i;
  return inverse;
}

// The Hamiltonian of one species in its product basis (bit i of a state set: spin i up,
// m = +1/2), in Hz, with the shifts taken relative to `centre`: its diagonal, and the
// flip-flop terms J/2 of the strongly coupled pairs.
struct SpeciesHamiltonian {
  std::vector<double> diagonal;
  struct FlipFlop {
    unsigned mask;  // the two spins' bits
    double half;    // J / 2
  };
  std::vector<FlipFlop> flipFlops;

  SpeciesHamiltonian(const CoupledSpecies& s, double mhz, double centre) {
    const std::size_t n = s.spins.size();
    diagonal.assign(std::size_t{1} << n, 0.0);
    for (unsigned state = 0; state < diagonal.size(); ++state) {
      const auto m = [state](std::size_t i) { return ((state >> i) & 1U) ? 0.5 : -0.5; };
      double e = 0;
      for (std::size_t i = 0; i < n; ++i) e += (s.spins[i].ppm * mhz - centre) * m(i);
      for (const CoupledCoupling& j : s.couplings) e += j.j * m(j.a) * m(j.b);
      diagonal[state] = e;
    }
    for (const CoupledCoupling& j : s.couplings) {
      if (!j.weak) flipFlops.push_back({(1U << j.a) | (1U << j.b), j.j / 2});
    }
  }
};

// Sets value[i] = sum over the poles of c_m / (lambda_m + i omega_i) for `count` points:
// the first pole's term, then the others added pole by pole, so that the loop over the
// points vectorises while each point's terms are added in the order of the poles.
void sumPoleTerms(const std::vector<double>& poleRe, const std::vector<double>& poleIm,
                  const std::vector<double>& weightRe, const std::vector<double>& weightIm, const double* omega,
                  std::size_t count, double* re, double* im) {
  std::fill(re, re + count, 0.0);
  std::fill(im, im + count, 0.0);
  for (std::size_t m = 0; m < poleRe.size(); ++m) {
    const double alpha = poleRe[m], beta = poleIm[m], cRe = weightRe[m], cIm = weightIm[m];
    for (std::size_t i = 0; i < count; ++i) {
      // c / (alpha + i d) = c (alpha - i d) / (alpha^2 + d^2), d = beta + omega.
      const double d = beta + omega[i];
      const double scale = 1 / (alpha * alpha + d * d);
      re[i] += (cRe * alpha + cIm * d) * scale;
      im[i] += (cIm * alpha - cRe * d) * scale;
    }
  }
}

}  // namespace

// One block of M: the coherences |r><s| of the species of one exchange group whose r has
// `up` spins up, and the parts of M that do not change with the parameters.
struct CoupledLineshape::Block {
  std::size_t n = 0;                  // elements
  std::vector<Entry> hamiltonian;     // 2 pi [H, .] entries (M gets i times them)
  std::vector<Entry> exchange;        // K at rate 1
  std::vector<double> relaxation;     // 1/T2 of each element
  Eigen::VectorXcd observed, start;   // u and rho0

  double cost(std::size_t points, bool hessenberg) const {
    const double N = static_cast<double>(n);
    return hessenberg ? N * N * static_cast<double>(points) + 4 * N * N * N
                      : kEigenCostPoints * N * N * N + N * static_cast<double>(points);
  }
};

namespace {

// What computing one block gives: the complex sum u^T (M + i omega)^-1 rho0 at every point.
struct BlockResult {
  std::vector<double> re, im;
  BlockRoute route = BlockRoute::Eigenvalues;
  std::exception_ptr error;
};

// Reports progress from the threads one call at a time.
class ProgressMeter {
 public:
  ProgressMeter(const CoupledControl& control, double total) : control_(control), total_(total) {}
  bool cancelled() const { return control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed); }
  void add(double work) {
    if (!control_.progress) return;
    std::lock_guard lock(mutex_);
    done_ += work;
    control_.progress(std::min(1.0, done_ / total_));
  }

 private:
  const CoupledControl& control_;
  double total_;
  double done_ = 0;
  std::mutex mutex_;
};

// Fills M of a block for the parameters, relative to the centre.
Eigen::MatrixXcd blockMatrix(const CoupledLineshape::Block& b, const CoupledParameters& p) {
  Eigen::MatrixXcd M = Eigen::MatrixXcd::Zero(static_cast<Eigen::Index>(b.n), static_cast<Eigen::Index>(b.n));
  for (const Entry& e : b.hamiltonian)
    M(static_cast<Eigen::Index>(e.row), static_cast<Eigen::Index>(e.col)) += Complex(0, e.value);
  for (const Entry& e : b.exchange)
    M(static_cast<Eigen::Index>(e.row), static_cast<Eigen::Index>(e.col)) += p.rate * e.value;
  const double extra = std::numbers::pi * p.width;
  for (std::size_t j = 0; j < b.n; ++j) {
    const auto i = static_cast<Eigen::Index>(j);
    M(i, i) -= Complex(b.relaxation[j] + extra, kTwoPi * p.shift);
  }
  if (!M.allFinite()) throwNotFinite(M.hasNaN());
  return M;
}

#ifdef VORLAMM_COUPLED_LAPACK
extern "C" void zgeev_(const char* leftVectors, const char* rightVectors, const int* n, Complex* a, const int* lda,
                       Complex* values, Complex* left, const int* ldl, Complex* right, const int* ldr, Complex* work,
                       const int* lwork, double* rwork, int* info);
#endif

// The eigenvalues and right eigenvectors of M; false when the solver fails. LAPACK's
// blocked solver, where the build has it, is about three times as fast as Eigen's on the
// largest blocks (eight spins: N = 3920).
bool eigenDecompose(Eigen::MatrixXcd M, Eigen::VectorXcd& values, Eigen::MatrixXcd& vectors) {
#ifdef VORLAMM_COUPLED_LAPACK
  const int n = static_cast<int>(M.rows());
  const int one = 1;
  values.resize(n);
  vectors.resize(n, n);
  int info = 0;
  int lwork = -1;
  Complex size;
  std::vector<double> rwork(2 * static_cast<std::size_t>(n));
  zgeev_("N", "V", &n, M.data(), &n, values.data(), nullptr, &one, vectors.data(), &n, &size, &lwork, rwork.data(),
         &info);
  if (info != 0) return false;
  lwork = std::max(1, static_cast<int>(size.real()));
  std::vector<Complex> work(static_cast<std::size_t>(lwork));
  zgeev_("N", "V", &n, M.data(), &n, values.data(), nullptr, &one, vectors.data(), &n, work.data(), &lwork,
         rwork.data(), &info);
  return info == 0;
#else
  Eigen::ComplexEigenSolver<Eigen::MatrixXcd> eigen(M);
  if (eigen.info() != Eigen::Success) return false;
  values = eigen.eigenvalues();
  vectors = eigen.eigenvectors();
  return true;
#endif
}

// The eigenvalue route: returns false when V is too ill-conditioned for the pole sum.
bool solveByPoles(const Eigen::MatrixXcd& M, const CoupledLineshape::Block& b, std::span<const double> omega,
                  BlockResult& out) {
  Eigen::VectorXcd eigenvalues;
  Eigen::MatrixXcd V;
  if (!eigenDecompose(M, eigenvalues, V)) return false;
  Eigen::PartialPivLU<Eigen::MatrixXcd> lu(V);
  const Eigen::MatrixXcd inverse = lu.inverse();
  const double condition =
      V.cwiseAbs().colwise().sum().maxCoeff() * inverse.cwiseAbs().colwise().sum().maxCoeff();
  if (!(condition <= kCoupledDirectSolveCondition)) return false;
  const Eigen::RowVectorXcd a = b.observed.transpose() * V;
  const Eigen::VectorXcd weights = inverse * b.start;
  const std::size_t n = b.n;
  std::vector<double> poleRe(n), poleIm(n), weightRe(n), weightIm(n);
  for (std::size_t m = 0; m < n; ++m) {
    const auto i = static_cast<Eigen::Index>(m);
    const Complex w = a(i) * weights(i);
    poleRe[m] = eigenvalues(i).real();
    poleIm[m] = eigenvalues(i).imag();
    weightRe[m] = w.real();
    weightIm[m] = w.imag();
  }
  for (std::size_t start = 0; start < omega.size(); start += kPointBlock) {
    const std::size_t count = std::min(kPointBlock, omega.size() - start);
    sumPoleTerms(poleRe, poleIm, weightRe, weightIm, omega.data() + start, count, out.re.data() + start,
                 out.im.data() + start);
  }
  return true;
}

// The per-point route: M = Q H Q^*, and at each point (H + i omega) y = Q^* rho0 solved by
// Gaussian elimination of the one subdiagonal, choosing the larger of the two rows as
// pivot, then back substitution; the value is (Q^T u)^T y. The working copy is kept as
// separate real and imaginary planes, row by row, so that the row operations vectorise.
// Returns false when cancelled.
// M is released once reduced, so that at most two matrices of the block's size are held.
bool solveByHessenberg(Eigen::MatrixXcd M, const CoupledLineshape::Block& b, std::span<const double> omega,
                       BlockResult& out, ProgressMeter& meter) {
  const std::size_t n = b.n;
  Eigen::VectorXcd c, w;
  std::vector<double> hRe, hIm;
  {
    const Eigen::HessenbergDecomposition<Eigen::MatrixXcd> hessenberg(M);
    M.resize(0, 0);
    hRe.resize(n * n);
    hIm.resize(n * n);
    c = hessenberg.matrixQ().adjoint() * b.start;
    w = hessenberg.matrixQ().transpose() * b.observed;
    const Eigen::MatrixXcd& packed = hessenberg.packedMatrix();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = (i == 0 ? 0 : i - 1); j < n; ++j) {
        const Complex h = packed(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
        hRe[i * n + j] = h.real();
        hIm[i * n + j] = h.imag();
      }
    }
  }
  std::vector<double> tRe(n * n), tIm(n * n), yRe(n), yIm(n);
  const double pointWork = static_cast<double>(n) * static_cast<double>(n);
  constexpr std::size_t kReportEvery = 16;
  for (std::size_t point = 0; point < omega.size(); ++point) {
    if (point % kReportEvery == 0) {
      if (meter.cancelled()) return false;
      meter.add(static_cast<double>(std::min(kReportEvery, omega.size() - point)) * pointWork);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t from = i * n + (i == 0 ? 0 : i - 1), to = (i + 1) * n;
      std::copy(hRe.begin() + static_cast<std::ptrdiff_t>(from), hRe.begin() + static_cast<std::ptrdiff_t>(to),
                tRe.begin() + static_cast<std::ptrdiff_t>(from));
      std::copy(hIm.begin() + static_cast<std::ptrdiff_t>(from), hIm.begin() + static_cast<std::ptrdiff_t>(to),
                tIm.begin() + static_cast<std::ptrdiff_t>(from));
      tIm[i * n + i] += omega[point];
      yRe[i] = c(static_cast<Eigen::Index>(i)).real();
      yIm[i] = c(static_cast<Eigen::Index>(i)).imag();
    }
    for (std::size_t j = 0; j + 1 < n; ++j) {
      double* rowRe = &tRe[j * n];
      double* rowIm = &tIm[j * n];
      double* nextRe = &tRe[(j + 1) * n];
      double* nextIm = &tIm[(j + 1) * n];
      if (std::hypot(nextRe[j], nextIm[j]) > std::hypot(rowRe[j], rowIm[j])) {
        std::swap_ranges(rowRe + j, rowRe + n, nextRe + j);
        std::swap_ranges(rowIm + j, rowIm + n, nextIm + j);
        std::swap(yRe[j], yRe[j + 1]);
        std::swap(yIm[j], yIm[j + 1]);
      }
      const Complex f = Complex(nextRe[j], nextIm[j]) / Complex(rowRe[j], rowIm[j]);
      const double fRe = f.real(), fIm = f.imag();
      for (std::size_t k = j + 1; k < n; ++k) {
        nextRe[k] -= fRe * rowRe[k] - fIm * rowIm[k];
        nextIm[k] -= fRe * rowIm[k] + fIm * rowRe[k];
      }
      const double y0Re = yRe[j], y0Im = yIm[j];
      yRe[j + 1] -= fRe * y0Re - fIm * y0Im;
      yIm[j + 1] -= fRe * y0Im + fIm * y0Re;
    }
    Complex value = 0;
    for (std::size_t i = n; i-- > 0;) {
      const double* rowRe = &tRe[i * n];
      const double* rowIm = &tIm[i * n];
      double sRe = yRe[i], sIm = yIm[i];
      for (std::size_t k = i + 1; k < n; ++k) {
        sRe -= rowRe[k] * yRe[k] - rowIm[k] * yIm[k];
        sIm -= rowRe[k] * yIm[k] + rowIm[k] * yRe[k];
      }
      const Complex y = Complex(sRe, sIm) / Complex(rowRe[i], rowIm[i]);
      yRe[i] = y.real();
      yIm[i] = y.imag();
      value += w(static_cast<Eigen::Index>(i)) * y;
    }
    out.re[point] = value.real();
    out.im[point] = value.imag();
  }
  return true;
}

}  // namespace

CoupledLineshape::CoupledLineshape(CoupledSystem system) : system_(std::move(system)) {
  checkCoupledSystem(system_);
  const std::size_t C = system_.species.size();
  double spins = 0, weight = 0, sum = 0;
  for (const CoupledSpecies& s : system_.species) {
    const auto n = static_cast<double>(s.spins.size());
    weight += s.population * n;
    spins += n;
    for (const CoupledSpin& x : s.spins) sum += x.ppm * system_.mhz;
  }
  centre_ = sum / spins;

  // Species joined by exchange form one group; their blocks are coupled.
  std::vector<std::size_t> group(C);
  std::iota(group.begin(), group.end(), std::size_t{0});
  const auto root = [&group](std::size_t c) {
    while (group[c] != c) c = group[c];
    return c;
  };
  for (const CoupledExchange& x : system_.exchanges) group[root(x.to)] = root(x.from);

  std::vector<SpeciesHamiltonian> hamiltonians;
  for (const CoupledSpecies& s : system_.species) hamiltonians.emplace_back(s, system_.mhz, centre_);

  for (std::size_t g = 0; g < C; ++g) {
    if (root(g) != g) continue;
    std::vector<std::size_t> members;
    for (std::size_t c = 0; c < C; ++c) {
      if (root(c) == g) members.push_back(c);
    }
    const std::size_t n = system_.species[g].spins.size();
    const unsigned states = 1U << n;
    // The rank of each state among the states with as many spins up.
    std::vector<std::size_t> rank(states);
    std::vector<std::vector<unsigned>> byUp(n + 1);
    for (unsigned state = 0; state < states; ++state) {
      const auto up = static_cast<std::size_t>(std::popcount(state));
      rank[state] = byUp[up].size();
      byUp[up].push_back(state);
    }
    for (std::size_t up = 0; up < n; ++up) {
      auto block = std::make_unique<Block>();
      const std::size_t kets = byUp[up].size(), bras = byUp[up + 1].size(), perSpecies = kets * bras;
      block->n = perSpecies * members.size();
      block->relaxation.resize(block->n);
      block->observed = Eigen::VectorXcd::Zero(static_cast<Eigen::Index>(block->n));
      block->start = Eigen::VectorXcd::Zero(static_cast<Eigen::Index>(block->n));
      std::vector<std::size_t> offset(C, 0);
      for (std::size_t m = 0; m < members.size(); ++m) offset[members[m]] = m * perSpecies;
      const auto index = [&](std::size_t c, unsigned r, unsigned s) {
        return offset[c] + rank[r] * bras + rank[s];
      };
      for (std::size_t c : members) {
        const CoupledSpecies& sp = system_.species[c];
        const SpeciesHamiltonian& H = hamiltonians[c];
        const double startWeight = sp.population / weight / static_cast<double>(1U << (n - 1));
        for (unsigned r : byUp[up]) {
          for (unsigned s : byUp[up + 1]) {
            const std::size_t col = index(c, r, s);
            block->relaxation[col] = 1 / sp.t2;
            // 2 pi [H, |r><s|] = 2 pi (H|r><s| - |r><s|H).
            block->hamiltonian.push_back({col, col, kTwoPi * (H.diagonal[r] - H.diagonal[s])});
            for (const SpeciesHamiltonian::FlipFlop& f : H.flipFlops) {
              if (std::popcount(r & f.mask) == 1) block->hamiltonian.push_back({index(c, r ^ f.mask, s), col, kTwoPi * f.half});
              if (std::popcount(s & f.mask) == 1) block->hamiltonian.push_back({index(c, r, s ^ f.mask), col, -kTwoPi * f.half});
            }
            // <r|F-|s> is 1 where s is r with one more spin up.
            if ((r & ~s) == 0U) {
              block->observed(static_cast<Eigen::Index>(col)) = 1.0;
              block->start(static_cast<Eigen::Index>(col)) = startWeight;
            }
          }
        }
      }
      for (const CoupledExchange& x : system_.exchanges) {
        if (root(x.from) != g) continue;
        const double forward = x.coefficient;
        const double backward = x.coefficient * system_.species[x.from].population / system_.species[x.to].population;
        const std::vector<std::size_t> back = inverted(x.map);
        for (unsigned r : byUp[up]) {
          for (unsigned s : byUp[up + 1]) {
            const std::size_t col = index(x.from, r, s);
            block->exchange.push_back({col, col, -forward});
            block->exchange.push_back({index(x.to, permuted(r, x.map), permuted(s, x.map)), col, forward});
            if (!x.mutual()) {
              const std::size_t colTo = index(x.to, r, s);
              block->exchange.push_back({colTo, colTo, -backward});
              block->exchange.push_back({index(x.from, permuted(r, back), permuted(s, back)), colTo, backward});
            }
          }
        }
      }
      blocks_.push_back(std::move(block));
    }
  }
}

CoupledLineshape::~CoupledLineshape() = default;
CoupledLineshape::CoupledLineshape(CoupledLineshape&&) noexcept = default;
CoupledLineshape& CoupledLineshape::operator=(CoupledLineshape&&) noexcept = default;

std::vector<std::size_t> CoupledLineshape::blockSizes() const {
  std::vector<std::size_t> sizes;
  for (const auto& b : blocks_) sizes.push_back(b->n);
  return sizes;
}

bool CoupledLineshape::compute(const CoupledParameters& p, std::span<const double> frequenciesHz,
                               std::span<double> absorption, std::span<double> dispersion,
                               const CoupledControl& control) {
  if (absorption.size() != frequenciesHz.size() ||
      (!dispersion.empty() && dispersion.size() != frequenciesHz.size())) {
    throw InternalError("lineshape buffers of another size than the frequencies");
  }
  const std::size_t points = frequenciesHz.size();
  std::vector<double> omega(points);
  for (std::size_t i = 0; i < points; ++i) omega[i] = kTwoPi * (frequenciesHz[i] - centre_);

  // Each block's route by its cost; the dearest blocks are started first.
  std::vector<bool> hessenberg(blocks_.size());
  std::vector<double> cost(blocks_.size());
  double total = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const double N = static_cast<double>(blocks_[b]->n);
    hessenberg[b] = forceHessenberg_ || kEigenCostPoints * N > static_cast<double>(points);
    cost[b] = blocks_[b]->cost(points, hessenberg[b]);
    total += cost[b];
  }
  std::vector<std::size_t> order(blocks_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&cost](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });

  ProgressMeter meter(control, total > 0 ? total : 1);
  std::vector<BlockResult> results(blocks_.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < order.size(); k = next++) {
      const std::size_t b = order[k];
      BlockResult& out = results[b];
      if (meter.cancelled()) return;
      try {
        out.re.resize(points);
        out.im.resize(points);
        Eigen::MatrixXcd M = blockMatrix(*blocks_[b], p);
        out.route = BlockRoute::Eigenvalues;
        if (hessenberg[b] || !solveByPoles(M, *blocks_[b], omega, out)) {
          out.route = BlockRoute::Hessenberg;
          if (!solveByHessenberg(std::move(M), *blocks_[b], omega, out, meter)) return;
          const double N = static_cast<double>(blocks_[b]->n);
          meter.add(4 * N * N * N);
        } else {
          meter.add(cost[b]);
        }
      } catch (...) {
        out.error = std::current_exception();
      }
    }
  };
  unsigned threads = control.threads != 0 ? control.threads : std::max(1U, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, blocks_.size()));
  if (total < kThreadWork) threads = 1;
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
  }
  if (meter.cancelled()) return false;
  // A block that left the eigenvalue route for the per-point one did other work than its
  // estimate; the end is reported as the whole all the same.
  if (control.progress) control.progress(1.0);

  lastRoutes_.clear();
  std::fill(absorption.begin(), absorption.end(), 0.0);
  std::fill(dispersion.begin(), dispersion.end(), 0.0);
  for (const BlockResult& r : results) {
    if (r.error) std::rethrow_exception(r.error);
  }
  for (const BlockResult& r : results) {
    lastRoutes_.push_back(r.route);
    for (std::size_t i = 0; i < points; ++i) absorption[i] += r.re[i];
    if (!dispersion.empty()) {
      for (std::size_t i = 0; i < points; ++i) dispersion[i] += r.im[i];
    }
  }
  // S = -10000 u^T (M + i omega)^-1 rho0.
  for (std::size_t i = 0; i < points; ++i) {
    absorption[i] *= -10000;
    if (!std::isfinite(absorption[i])) throwNotFinite(std::isnan(absorption[i]));
  }
  for (double& v : dispersion) {
    v *= -10000;
    if (!std::isfinite(v)) throwNotFinite(std::isnan(v));
  }
  return true;
}

}  // namespace vorlamm
