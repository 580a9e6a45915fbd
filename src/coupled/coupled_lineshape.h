#pragma once
// The lineshape of coupled spins in exchange, from the Liouvillian over the coherences of
// order -1, in double precision.
//
// The density operator of species c is written in its product basis as coefficients of
// |r><s|, where s has one more spin up than r (the coherences that F- makes and that are
// observed). On them the matrix
//   M sigma = 2 pi i [H, sigma] - (1/T2 + pi w) sigma + K sigma
// acts, H in Hz (shifts nu_i Iz_i; J (IxIx + IyIy + IzIz), or J IzIz for a weak pair), w
// an extra line width and K the exchange: k (P sigma P^T - sigma) for a permutation P of a
// species' spins, and from species a to b with the map pi, -k_ab sigma_a in a and
// +k_ab P_pi sigma_a P_pi^T in b, with p_a k_ab = p_b k_ba. For one spin at nu0 this is
// the fast model's M_jj = -1/T2 - 2 pi i nu0 (model/fast_lineshape.h), and the value is
//   S(nu) = -10000 u^T (M + 2 pi i nu)^-1 rho0,
// u the elements of F- (all 1) and rho0 = sum_c q_c F-_c / 2^(n_c - 1), q_c the species'
// population divided by sum_c' p_c' n_c'. Each spin thus weighs as a site of the uncoupled
// model whose population is its species' (normalised over all sites), and with every J = 0
// the two models give the same numbers; the area of the absorption is 10000 / 2 whatever
// the rates. absorption = Re S, dispersion = Im S, with the fast model's phase convention.
//
// M keeps the ket's total M (H, the relaxation and the permutations all do), so it splits
// into blocks: one per number of spins up in r and per group of species joined by
// exchange. For n spins the largest block of one species holds C(n,k) C(n,k+1) elements:
// 2, 9, 24, 100, 300, 1225, 3920 for n = 2 ... 8. Each block is computed on its own:
// - by one eigendecomposition, M = V L V^-1, which gives every point as a sum of poles at
//   O(N) cost, when the block is small enough for this to be the cheaper route and V is
//   well conditioned (as the fast model's kDirectSolveCondition);
// - otherwise by reducing M once to Hessenberg form, M = Q H Q^*, and solving
//   (H + 2 pi i nu) y = Q^* rho0 at each point by elimination with pivoting between
//   neighbouring rows, O(N^2) a point. This is also the robust route near exceptional
//   points, where eigenvectors coalesce.
// Blocks are spread over threads and summed in a fixed order, so the numbers do not
// depend on the number of threads.
//
// Cost and memory: four spins (blocks up to 24) take a few milliseconds for 8192 points;
// six (blocks up to 300) a quarter of a second; eight (blocks of 3920) two and a half
// minutes on two cores, most of it the per-point solves. A block of N holds its matrix and
// its Hessenberg form (stored from the subdiagonal on, half a matrix) while it is reduced,
// then the form and eight rows of N for the points: 370 MB at most for N = 3920, on each
// thread computing such a block (a peak of 730 MB for eight spins on two threads).

#include <Eigen/Dense>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "coupled/coupled_system.h"

namespace vorlamm {

// The quantities a fit or a slider varies in the coupled model.
struct CoupledParameters {
  double rate = 0;   // s^-1: every exchange coefficient is multiplied by it
  double shift = 0;  // Hz, added to every spin's frequency
  double width = 0;  // Hz, added to every line's width 1/(pi T2)
  // Hz added to each spin's frequency, every spin of every species in file order; empty:
  // none. A drift of the shifts with temperature enters through it.
  std::vector<double> spinShifts;
};

// What a long computation reports and how it is stopped. `progress` receives the fraction
// of the work done, from 0 to 1, from any of the computing threads (one call at a time);
// `cancel`, when set, is read between points and blocks.
struct CoupledControl {
  std::function<void(double)> progress;
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // 0: as many as the machine has
};

// The route a block was computed by.
enum class BlockRoute { Eigenvalues, Hessenberg };

// Computes the absorption and dispersion of one coupled system for any parameters. Build
// it once per system (the Hamiltonian and the blocks' layout are fixed); compute is not
// safe to call on one object from two threads at once.
class CoupledLineshape {
 public:
  // Takes a system that findCoupledFault accepts; throws InternalError for another.
  explicit CoupledLineshape(CoupledSystem system);
  ~CoupledLineshape();
  CoupledLineshape(CoupledLineshape&&) noexcept;
  CoupledLineshape& operator=(CoupledLineshape&&) noexcept;

  // Returns the system the model was built for.
  const CoupledSystem& system() const { return system_; }

  // Returns the sizes of the blocks, in the order they are summed.
  std::vector<std::size_t> blockSizes() const;

  // Returns the mean spin frequency in Hz, around which the blocks are built.
  double centre() const { return centre_; }

  // Computes the absorption (and, when `dispersion` is not empty, the dispersion) at each
  // frequency in Hz; the spans have frequencies.size() elements. Returns false when
  // cancelled (the values are then incomplete). Throws FloatError when the parameters give
  // no finite spectrum, InternalError for spans or spin shifts of the wrong size.
  bool compute(const CoupledParameters& p, std::span<const double> frequenciesHz, std::span<double> absorption,
               std::span<double> dispersion = {}, const CoupledControl& control = {});

  // Returns the route each block of the last compute took, in block order.
  const std::vector<BlockRoute>& lastRoutes() const { return lastRoutes_; }

  // Forces every block through the per-point Hessenberg solve (for tests and benchmarks).
  void forceHessenberg(bool force) { forceHessenberg_ = force; }

  struct Block;

 private:
  CoupledSystem system_;
  double centre_ = 0;
  std::size_t spinCount_ = 0;  // of all species
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<BlockRoute> lastRoutes_;
  bool forceHessenberg_ = false;
};

// The condition ||V||_1 ||V^-1||_1 of a block's eigenvectors above which the block is
// computed by the per-point solve instead (the fast model's threshold, for the same
// reason: the pole sum's error grows as 1e-16 times it).
inline constexpr double kCoupledDirectSolveCondition = 1e5;

}  // namespace vorlamm
