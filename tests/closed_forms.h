#pragma once
// Closed forms the tests hold the programs against, written from their definitions and
// independent of the code under test: the SI's exact constants, the Eyring equation, and the
// spectrum of two sites in exchange with the 2 x 2 inverse written out.

#include <cmath>
#include <complex>
#include <numbers>

namespace closed_forms {

// The SI's defining constants (exact since 2019) and the gas constant they give.
inline constexpr long double kBoltzmann = 1.380649e-23L;  // J/K
inline constexpr long double kPlanck = 6.62607015e-34L;   // J s
inline constexpr long double kAvogadro = 6.02214076e23L;  // 1/mol
inline constexpr long double kGas = kAvogadro * kBoltzmann;  // J/(mol K)

// k(T) = (k_B T / h) exp(dS/R) exp(-dH/(R T)), dH in kJ/mol, dS in J/(mol K).
inline long double eyringRate(long double dH, long double dS, long double T) {
  return kBoltzmann * T / kPlanck * std::exp(dS / kGas) * std::exp(-dH * 1000 / (kGas * T));
}

// dG = R T ln(k_B T / (h k)) in kJ/mol at T for the rate k.
inline long double freeEnergyOfActivation(long double T, long double k) {
  return kGas * T * std::log(kBoltzmann * T / (kPlanck * k)) / 1000;
}

// Two sites in exchange: frequencies in Hz, normalised populations, T2 in s.
template <class Real>
struct TwoSites {
  Real nu1, nu2;
  Real P1, P2;
  Real T2a, T2b;
};

// Returns -10000 (1^T A^-1 P) at `nu` Hz, its real part the absorption and its imaginary
// part the dispersion, for A = R - i diag(2 pi (nu_j - nu)) with the forward rate k12 from
// site 1 to site 2, the reverse rate k12 P1 / P2, and both lines widened by `extraWidth` Hz
// (1/T2' = 1/T2 + pi w). The column sums of the inverse [[a22, -a12], [-a21, a11]] / det.
template <class Real>
std::complex<Real> twoSiteValue(const TwoSites<Real>& s, Real k12, Real nu, Real extraWidth = 0) {
  using C = std::complex<Real>;
  const Real pi = std::numbers::pi_v<Real>;
  const Real k21 = k12 * s.P1 / s.P2;
  const C a11(-k12 - 1 / s.T2a - pi * extraWidth, -2 * pi * (s.nu1 - nu));
  const C a22(-k21 - 1 / s.T2b - pi * extraWidth, -2 * pi * (s.nu2 - nu));
  const C a12(k21, 0), a21(k12, 0);
  const C det = a11 * a22 - a12 * a21;
  const C column1 = (a22 - a21) / det, column2 = (a11 - a12) / det;
  return Real(-10000) * (s.P1 * column1 + s.P2 * column2);
}

}  // namespace closed_forms
