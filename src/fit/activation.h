#pragma once
// Activation parameters from exchange rates by transition-state (Eyring) theory:
//   k = (k_B T / h) exp(dS/R) exp(-dH/(R T)),  dG = dH - T dS = R T ln(k_B T / (h k)),
// with the exact constants of the 2019 SI (CODATA 2018).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fit/fitted_value.h"

namespace vorlamm {

inline constexpr long double kBoltzmann = 1.380649e-23L;             // J/K
inline constexpr long double kPlanck = 6.62607015e-34L;              // J s
inline constexpr long double kAvogadro = 6.02214076e23L;             // 1/mol
inline constexpr long double kGasConstant = kAvogadro * kBoltzmann;  // J/(mol K)
inline constexpr double kReferenceTemperature = 298.15;              // K

// Returns dG at temperature T (K) for the rate k (s^-1), in kJ/mol, with its error
// R T sigma(ln k) when the rate's logarithmic error is given.
FittedValue freeEnergyOfActivation(double T, double k, std::optional<double> logRateError);

// One row of an Eyring table: a temperature, its rate and the rate's standard error.
struct EyringPoint {
  double T = 0;                  // K
  double k = 0;                  // s^-1
  std::optional<double> kError;  // s^-1
};

struct EyringResult {
  FittedValue dH;     // kJ/mol
  FittedValue dS;     // J/(mol K)
  FittedValue dG298;  // kJ/mol, at kReferenceTemperature
  double slope = 0;   // of ln(k/T) against 1/T, K
  double intercept = 0;
  std::size_t points = 0;
  double lowestT = 0, highestT = 0;
  bool weighted = false;   // by the rates' errors
  double rmsResidual = 0;  // of ln(k/T), unweighted
};

// Fits ln(k/T) = intercept + slope / T by weighted linear least squares and returns
// dH = -R slope, dS = R (intercept - ln(k_B/h)) and dG at 298.15 K.
//
// Weights: with an error for every rate, w = 1 / sigma(ln k)^2, sigma(ln k) = sigma_k / k;
// the covariance (X^T W X)^-1 is then scaled by the reduced chi-square when the points
// scatter more than their errors say (chi^2 / (n - 2) > 1), never scaled down. Without
// errors, all weights are 1 and the covariance is scaled by RSS / (n - 2): the errors need
// three points then. The error of dG comes from the variance of the line at 1/298.15 K,
// which carries the covariance of slope and intercept.
//
// Preconditions (checked by the table reader): at least two points, T > 0, k > 0,
// errors positive and given for all points or none, not all T equal.
EyringResult fitEyring(std::span<const EyringPoint> points);

}  // namespace vorlamm
