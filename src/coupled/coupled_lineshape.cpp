#include "coupled/coupled_lineshape.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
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
// The costs of a block of N in units of one point's solve on its Hessenberg form (N^2):
// the reduction to that form costs kReductionCost N^3 of them, the eigendecomposition
// kEigenCost N^3. Measured on seven spins (N = 1225): with OpenBLAS's
// LAPACK about 1.3 and 9, with ATLAS's 4 and 16, with Eigen's own solvers 11 and 37.
// Each block takes the cheaper route.
#ifdef VORLAMM_COUPLED_LAPACK
constexpr double kReductionCost = 2;
constexpr double kEigenCost = 10;
#else
constexpr double kReductionCost = 11;
constexpr double kEigenCost = 37;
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
  // Each element's |r><s| and the index, among all spins in file order, of its species'
  // first spin: what a shift of single spins changes on the diagonal.
  std::size_t spins = 0;  // of each species of the block
  std::vector<unsigned> ket, bra;
  std::vector<std::size_t> firstSpin;

  double cost(std::size_t points, bool hessenberg) const {
    const double N = static_cast<double>(n);
    return hessenberg ? N * N * static_cast<double>(points) + kReductionCost * N * N * N
                      : kEigenCost * N * N * N + N * static_cast<double>(points);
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
  // A shift d of spin i moves H's diagonal by d m_i, so [H, |r><s|] by d (m_i(r) - m_i(s)),
  // which is d times the difference of the spin's bits in r and s.
  if (!p.spinShifts.empty()) {
    for (std::size_t j = 0; j < b.n; ++j) {
      double d = 0;
      for (std::size_t i = 0; i < b.spins; ++i) {
        const int difference = static_cast<int>((b.ket[j] >> i) & 1U) - static_cast<int>((b.bra[j] >> i) & 1U);
        d += difference * p.spinShifts[b.firstSpin[j] + i];
      }
      const auto i = static_cast<Eigen::Index>(j);
      M(i, i) += Complex(0, kTwoPi * d);
    }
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

#ifdef VORLAMM_COUPLED_LAPACK
extern "C" void zgehrd_(const int* n, const int* ilo, const int* ihi, Complex* a, const int* lda, Complex* tau,
                        Complex* work, const int* lwork, int* info);
extern "C" void zunmhr_(const char* side, const char* trans, const int* m, const int* n, const int* ilo,
                        const int* ihi, const Complex* a, const int* lda, const Complex* tau, Complex* c,
                        const int* ldc, Complex* work, const int* lwork, int* info);
#endif

// A block reduced to Hessenberg form, M = Q H Q^*: H row by row as real and imaginary
// planes, row i from column i - 1 on (what lies left of it is zero and not stored), with
// c = Q^* rho0 and w = Q^T u.
struct HessenbergForm {
  std::size_t n = 0;
  std::vector<double> hRe, hIm;
  std::vector<std::size_t> rowStart;  // where row i's first stored column is
  std::vector<double> cRe, cIm, wRe, wIm;

  explicit HessenbergForm(std::size_t size)
      : n(size), rowStart(size + 1), cRe(size), cIm(size), wRe(size), wIm(size) {
    for (std::size_t i = 0; i < n; ++i) rowStart[i + 1] = rowStart[i] + n - firstColumn(i);
    hRe.resize(rowStart[n]);
    hIm.resize(rowStart[n]);
  }
  static std::size_t firstColumn(std::size_t i) { return i == 0 ? 0 : i - 1; }
  // Pointers to row i such that [k] is column k, for k from firstColumn(i) on.
  const double* rowRe(std::size_t i) const { return hRe.data() + rowStart[i] - firstColumn(i); }
  const double* rowIm(std::size_t i) const { return hIm.data() + rowStart[i] - firstColumn(i); }

  template <class Matrix>
  void takeH(const Matrix& h) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = firstColumn(i); j < n; ++j) {
        const Complex value = h(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
        hRe[rowStart[i] + j - firstColumn(i)] = value.real();
        hIm[rowStart[i] + j - firstColumn(i)] = value.imag();
      }
    }
  }
  void setVectors(const Eigen::VectorXcd& c, const Eigen::VectorXcd& w) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto k = static_cast<Eigen::Index>(i);
      cRe[i] = c(k).real();
      cIm[i] = c(k).imag();
      wRe[i] = w(k).real();
      wIm[i] = w(k).imag();
    }
  }
};

// Reduces M, which it consumes, so that no more than M and the form are held at once.
// LAPACK's blocked reduction, where the build has it, is several times as fast as Eigen's
// on the largest blocks. Returns nothing when LAPACK reports a fault.
std::optional<HessenbergForm> reduceToHessenberg(Eigen::MatrixXcd M, const CoupledLineshape::Block& b) {
  const std::size_t n = b.n;
  HessenbergForm form(n);
#ifdef VORLAMM_COUPLED_LAPACK
  const int size = static_cast<int>(n), one = 1;
  int info = 0, lwork = -1;
  std::vector<Complex> tau(std::max<std::size_t>(n, 2) - 1);
  Complex query;
  zgehrd_(&size, &one, &size, M.data(), &size, tau.data(), &query, &lwork, &info);
  if (info != 0) return std::nullopt;
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<Complex> work(static_cast<std::size_t>(lwork));
  zgehrd_(&size, &one, &size, M.data(), &size, tau.data(), work.data(), &lwork, &info);
  if (info != 0) return std::nullopt;
  // Q^T u is the conjugate of Q^* conj(u).
  Eigen::MatrixXcd vectors(static_cast<Eigen::Index>(n), 2);
  vectors.col(0) = b.start;
  vectors.col(1) = b.observed.conjugate();
  const int columns = 2;
  lwork = -1;
  zunmhr_("L", "C", &size, &columns, &one, &size, M.data(), &size, tau.data(), vectors.data(), &size, &query, &lwork,
          &info);
  if (info != 0) return std::nullopt;
  lwork = std::max(1, static_cast<int>(query.real()));
  work.resize(static_cast<std::size_t>(lwork));
  zunmhr_("L", "C", &size, &columns, &one, &size, M.data(), &size, tau.data(), vectors.data(), &size, work.data(),
          &lwork, &info);
  if (info != 0) return std::nullopt;
  form.setVectors(vectors.col(0), vectors.col(1).conjugate());
  form.takeH(M);
#else
  const Eigen::HessenbergDecomposition<Eigen::MatrixXcd> hessenberg(M);
  M.resize(0, 0);
  form.setVectors(hessenberg.matrixQ().adjoint() * b.start, hessenberg.matrixQ().transpose() * b.observed);
  form.takeH(hessenberg.packedMatrix());
#endif
  return form;
}

// The per-point route: M = Q H Q^*, and at each point the value w^T (H + i omega)^-1 c.
// (H + i omega) = P L U is found by Gaussian elimination of the one subdiagonal, choosing
// the larger of the two candidate rows as pivot, and L^-1 P^T c = g along with it. The
// value is then w^T U^-1 g = z^T g with U^T z = w, and that forward substitution takes the
// rows of U in the order the elimination makes them: neither U nor a copy of H is kept
// for a point, only the row being eliminated and the residual of z, so that H is only
// read. kPointBatch points go through H together, each row of it read once for them all;
// the real and imaginary planes keep the row operations vectorised.
constexpr std::size_t kPointBatch = 8;

// Per point of a batch: the row being eliminated (x) with its right-hand side, the
// residual (v) of U^T z = w, and the sum z^T g so far.
struct PointBatch {
  std::vector<double> xRe, xIm, vRe, vIm;
  std::array<Complex, kPointBatch> rhs{}, value{};
};

// Runs the elimination over every row of H for the batch's `count` points at `omega`.
void eliminateRows(const HessenbergForm& form, const double* omega, std::size_t count,
                   PointBatch& batch) {
  const std::size_t n = form.n;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    // Row j + 1 of H, whose diagonal gets i omega at column j + 1.
    const double* oRe = form.rowRe(j + 1);
    const double* oIm = form.rowIm(j + 1);
    const Complex below(oRe[j], oIm[j]);
    const Complex nextRhs(form.cRe[j + 1], form.cIm[j + 1]);
    for (std::size_t q = 0; q < count; ++q) {
      double* rowRe = &batch.xRe[q * n];
      double* rowIm = &batch.xIm[q * n];
      double* resRe = &batch.vRe[q * n];
      double* resIm = &batch.vIm[q * n];
      const Complex diagonal(0, omega[q]);
      const Complex here(rowRe[j], rowIm[j]);
      const Complex residual(resRe[j], resIm[j]);
      if (std::norm(below) > std::norm(here)) {
        // Row j + 1 of H is U's row j; the row being eliminated stays, less f times it.
        const Complex z = residual / below, f = here / below;
        batch.value[q] += z * nextRhs;
        batch.rhs[q] -= f * nextRhs;
        const double zRe = z.real(), zIm = z.imag(), fRe = f.real(), fIm = f.imag();
        for (std::size_t k = j + 1; k < n; ++k) {
          const double uRe = oRe[k], uIm = oIm[k];
          rowRe[k] -= fRe * uRe - fIm * uIm;
          rowIm[k] -= fRe * uIm + fIm * uRe;
          resRe[k] -= zRe * uRe - zIm * uIm;
          resIm[k] -= zRe * uIm + zIm * uRe;
        }
        const Complex rowDiagonal = Complex(rowRe[j + 1], rowIm[j + 1]) - f * diagonal;
        const Complex resDiagonal = Complex(resRe[j + 1], resIm[j + 1]) - z * diagonal;
        rowRe[j + 1] = rowDiagonal.real();
        rowIm[j + 1] = rowDiagonal.imag();
        resRe[j + 1] = resDiagonal.real();
        resIm[j + 1] = resDiagonal.imag();
      } else {
        // The row being eliminated is U's row j; row j + 1 of H, less f times it, is next.
        const Complex z = residual / here, f = below / here;
        batch.value[q] += z * batch.rhs[q];
        batch.rhs[q] = nextRhs - f * batch.rhs[q];
        const double zRe = z.real(), zIm = z.imag(), fRe = f.real(), fIm = f.imag();
        for (std::size_t k = j + 1; k < n; ++k) {
          const double uRe = rowRe[k], uIm = rowIm[k];
          resRe[k] -= zRe * uRe - zIm * uIm;
          resIm[k] -= zRe * uIm + zIm * uRe;
          rowRe[k] = oRe[k] - (fRe * uRe - fIm * uIm);
          rowIm[k] = oIm[k] - (fRe * uIm + fIm * uRe);
        }
        rowIm[j + 1] += diagonal.imag();
      }
    }
  }
}

// The per-point route for one block; returns false when cancelled.
bool solveByHessenberg(Eigen::MatrixXcd M, const CoupledLineshape::Block& b, std::span<const double> omega,
                       BlockResult& out, ProgressMeter& meter) {
  std::optional<HessenbergForm> form = reduceToHessenberg(std::move(M), b);
  if (!form) throw InternalError("the Hessenberg reduction of a coupled block failed");
  const std::size_t n = b.n;
  PointBatch batch;
  batch.xRe.resize(kPointBatch * n);
  batch.xIm.resize(kPointBatch * n);
  batch.vRe.resize(kPointBatch * n);
  batch.vIm.resize(kPointBatch * n);
  const double pointWork = static_cast<double>(n) * static_cast<double>(n);
  for (std::size_t start = 0; start < omega.size(); start += kPointBatch) {
    if (meter.cancelled()) return false;
    const std::size_t count = std::min(kPointBatch, omega.size() - start);
    for (std::size_t q = 0; q < count; ++q) {
      std::copy(form->rowRe(0), form->rowRe(0) + n, batch.xRe.begin() + static_cast<std::ptrdiff_t>(q * n));
      std::copy(form->rowIm(0), form->rowIm(0) + n, batch.xIm.begin() + static_cast<std::ptrdiff_t>(q * n));
      batch.xIm[q * n] += omega[start + q];
      std::copy(form->wRe.begin(), form->wRe.end(), batch.vRe.begin() + static_cast<std::ptrdiff_t>(q * n));
      std::copy(form->wIm.begin(), form->wIm.end(), batch.vIm.begin() + static_cast<std::ptrdiff_t>(q * n));
      batch.rhs[q] = Complex(form->cRe[0], form->cIm[0]);
      batch.value[q] = 0;
    }
    eliminateRows(*form, omega.data() + start, count, batch);
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t last = q * n + n - 1;
      batch.value[q] +=
          Complex(batch.vRe[last], batch.vIm[last]) / Complex(batch.xRe[last], batch.xIm[last]) * batch.rhs[q];
      out.re[start + q] = batch.value[q].real();
      out.im[start + q] = batch.value[q].imag();
    }
    meter.add(static_cast<double>(count) * pointWork);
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

  // The index of each species' first spin among all spins in file order.
  std::vector<std::size_t> firstSpinOf(C, 0);
  for (std::size_t c = 1; c < C; ++c) firstSpinOf[c] = firstSpinOf[c - 1] + system_.species[c - 1].spins.size();
  spinCount_ = C == 0 ? 0 : firstSpinOf[C - 1] + system_.species[C - 1].spins.size();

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
      block->spins = n;
      block->ket.resize(block->n);
      block->bra.resize(block->n);
      block->firstSpin.resize(block->n);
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
            block->ket[col] = r;
            block->bra[col] = s;
            block->firstSpin[col] = firstSpinOf[c];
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
  if (!p.spinShifts.empty() && p.spinShifts.size() != spinCount_) {
    throw InternalError("shifts for " + std::to_string(p.spinShifts.size()) + " spins in a system of " +
                        std::to_string(spinCount_));
  }
  const std::size_t points = frequenciesHz.size();
  std::vector<double> omega(points);
  for (std::size_t i = 0; i < points; ++i) omega[i] = kTwoPi * (frequenciesHz[i] - centre_);

  // Each block's route by its cost; the dearest blocks are started first.
  std::vector<bool> hessenberg(blocks_.size());
  std::vector<double> cost(blocks_.size());
  double total = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    hessenberg[b] = forceHessenberg_ || blocks_[b]->cost(points, true) < blocks_[b]->cost(points, false);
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
          meter.add(kReductionCost * N * N * N);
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
