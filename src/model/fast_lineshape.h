#pragma once
// The lineshape of a spin system in exchange at any frequencies, fast: one
// eigendecomposition per parameter set instead of one matrix inverse per point.
//
// At a frequency nu the run's system matrix is A(nu) = M + 2 pi i nu I with
// M = R - i diag(2 pi Ome), which does not depend on nu. With M = V L V^-1 (L the
// eigenvalues lambda_m), 1^T A(nu)^-1 P = sum_m a_m b_m / (lambda_m + 2 pi i nu), where
// a = 1^T V and b = V^-1 P: n complex divisions per point. The complex value
// S(nu) = -10000 * 1^T A(nu)^-1 P gives
//   absorption(nu) = Re S(nu), the run's spectrum;
//   dispersion(nu) = Im S(nu).
// For one line at nu0 with 1/T2 = lambda, D = 2 pi (nu - nu0), these are
// 10000 P lambda / (lambda^2 + D^2) and 10000 P D / (lambda^2 + D^2): the dispersion is
// positive on the high-frequency side of a line. absorption - i dispersion is then the
// Fourier transform (kernel exp(-2 pi i nu t)) of the free induction decay
// exp(2 pi i nu0 t - t / T2), and a zero-order phase phi combines the two as
//   cos(phi) absorption + sin(phi) dispersion = Re(exp(i phi) (absorption - i dispersion)),
// the usual phase correction that multiplies the complex spectrum by exp(i phi).
//
// The eigenvalues are found relative to the mean site frequency, which keeps the matrix
// small where the lines are. Near a defective M (two equal-population sites with equal
// T2 at k = pi (nu_2 - nu_1) is the classic case) the eigenvectors become nearly parallel
// and the sum cancels; above a condition of V of kDirectSolveCondition the parameter set
// is computed by solving A(nu) x = P at each point instead. Everything is in double.
//
// Precision: the eigenvalues carry an error of about 1e-16 times the norm of M, which in
// fast exchange grows with the rate while the averaged line stays as narrow as 1/T2. The
// error relative to the peak then grows in proportion to k: for 14 sites 200 Hz apart
// with T2 up to 0.3 s it is 2e-11 at k = 1e6 s^-1 and 1e-9 at k = 1e7, where the
// lineshape has long stopped depending on k; the run's extended format is 2048 times
// finer there.

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <optional>
#include <span>
#include <vector>

#include "core/spin_system.h"

namespace vorlamm {

// The quantities a fit or a slider varies in the model: the one record of them that the
// fast model, the fits' models and the viewer share.
struct ModelParameters {
  double rate = 0;                 // s^-1, the 1->2 rate: every exchange coefficient is multiplied by it
  double shift = 0;                // Hz, added to every site's frequency
  double width = 0;                // Hz, added to every site's line width 1/(pi T2)
  std::vector<double> siteShifts;  // Hz added to each site's frequency; empty: none
  double phase = 0;                // radians, the zero-order phase; 0 is the absorption alone
};

// The condition ||V||_1 ||V^-1||_1 of the eigenvectors (unit columns) above which a
// parameter set is computed by a solve per point. The eigenvector route's error relative
// to the peak height grows in proportion to this condition, as about 1e-16 times it
// (measured for two sites approaching the defective rate: 0.4e-16 to 0.7e-16 times it for
// conditions from 14 to 4e7), so 1e5 keeps it near 1e-11, a hundredfold inside the 1e-9
// the model promises, with room for larger systems whose terms add their errors. The
// condition grows as 1.4 / sqrt(d) at a relative distance d from a defective rate, so
// only rates within about 2e-10 of one pay for the slower solve.
inline constexpr double kDirectSolveCondition = 1e5;

// Computes the absorption and dispersion of one spin system for any parameters. Holds no
// global state and only buffers of the system's size, so it is cheap to copy and to
// construct; use one object per thread.
class FastLineshape {
 public:
  // Takes the system as read (populations normalised); site frequencies are shift times
  // Larmour, rounded once as a run rounds them.
  explicit FastLineshape(SpinSystemFile system);

  // Returns the spin system the model was built for.
  const SpinSystemFile& system() const { return system_; }

  // Computes the absorption (and, when `dispersion` is not empty, the dispersion) at each
  // frequency in Hz; the spans have frequencies.size() elements. Reuses its buffers.
  // Throws FloatError (base/errors.h) when the parameters give no finite spectrum, and
  // InternalError for spans or siteShifts of the wrong size.
  // The phase is not applied here: these are the absorption and dispersion themselves.
  void compute(const ModelParameters& p, std::span<const double> frequenciesHz, std::span<double> absorption,
               std::span<double> dispersion = {});

  // Computes the phased spectrum cos(phase) absorption + sin(phase) dispersion into
  // `values`, the absorption alone when the phase is 0; `dispersion` is scratch of the
  // same size, used only with a phase. Throws as compute does.
  void computePhased(const ModelParameters& p, std::span<const double> frequenciesHz, std::span<double> values,
                     std::span<double> dispersion);

  // Returns whether the last compute solved A(nu) x = P per point.
  bool lastUsedDirectSolve() const { return lastUsedDirectSolve_; }

  // Returns the condition ||V||_1 ||V^-1||_1 of the last parameter set's eigenvectors
  // (infinity when the eigenvalues could not be found).
  double lastCondition() const { return lastCondition_; }

 private:
  // Fills M for the parameters; throws FloatError when an entry is not finite.
  void buildMatrix(const ModelParameters& p);
  // Decomposes M and prepares the poles and weights; returns false when a solve per point
  // is needed instead.
  bool decompose();
  // Computes the values from the poles; throws FloatError at the first block with a
  // value that is not finite.
  void sumPoles(std::span<const double> frequenciesHz, std::span<double> absorption,
                std::span<double> dispersion) const;
  // Computes the values by solving A(nu) x = P at each frequency.
  void solveEachPoint(std::span<const double> frequenciesHz, std::span<double> absorption,
                      std::span<double> dispersion);

  // The buffers of one computation. A copy is a fresh set of the same size: nothing a
  // model computed is carried over, and Eigen's eigensolver, whose status stays unset
  // until its first computation, is never copied or moved.
  struct Workspace {
    explicit Workspace(Eigen::Index n);
    Workspace(const Workspace& other) : Workspace(other.n) {}
    Workspace& operator=(const Workspace& other);

    Eigen::Index n;
    Eigen::MatrixXcd M;  // M relative to the centre
    std::optional<Eigen::ComplexEigenSolver<Eigen::MatrixXcd>> eigen;
    Eigen::PartialPivLU<Eigen::MatrixXcd> lu;
    Eigen::MatrixXcd inverseVectors;  // V^-1
    Eigen::MatrixXcd pointMatrix;     // A(nu) of one point's solve
    Eigen::VectorXcd solution;        // b = V^-1 P, or x of one point's solve
    // The poles lambda_m and their weights -10000 a_m b_m, split for loops the compiler
    // vectorises.
    std::vector<double> poleRe, poleIm, weightRe, weightIm;
  };

  SpinSystemFile system_;
  Eigen::Index n_;
  std::vector<double> Ome_;          // site frequencies, Hz
  double centre_ = 0;                // Hz, the mean site frequency
  Eigen::MatrixXd exchangePerRate_;  // R at rate 1 without relaxation
  Eigen::VectorXcd populations_;     // P
  Workspace work_;
  bool lastUsedDirectSolve_ = false;
  double lastCondition_ = 0;
};

}  // namespace vorlamm
