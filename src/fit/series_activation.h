#pragma once
// The activation parameters of a temperature series as the series fit varies them.
//
// The rate follows transition-state theory, k(T) = (k_B T / h) exp(dS/R) exp(-dH/(R T)).
// The minimiser varies theta = (g, c) with g = dG(Tm) / (R Tm) and c = dH / (R Tm), Tm the
// mean temperature of the series, so that
//   ln k(T) = ln(k_B T / h) - g - c (Tm/T - 1),
// two dimensionless numbers of similar size that correlate far less than dH and dS do.
// Everything reported is a function of theta: dH = R Tm c, dS = R (c - g),
// dG(T) = R (T g + (Tm - T) c); its standard error comes from the covariance of theta
// through the gradient.

#include <array>
#include <optional>

#include "fit/fitted_value.h"

namespace vorlamm {

// The covariance of theta, row by row.
using ThetaCovariance = std::array<double, 4>;

// A quantity that depends on theta: its value there and its gradient.
struct ThetaFunction {
  double value = 0;
  std::array<double, 2> gradient{};
};

class ActivationModel {
 public:
  // `meanTemperature` in K, positive.
  explicit ActivationModel(double meanTemperature) : Tm_(meanTemperature) {}

  double meanTemperature() const { return Tm_; }

  // Returns ln k (k in s^-1) at T kelvin.
  ThetaFunction logRate(const std::array<double, 2>& theta, double T) const;
  // Returns dH in kJ/mol.
  ThetaFunction enthalpy(const std::array<double, 2>& theta) const;
  // Returns dS in J/(mol K).
  ThetaFunction entropy(const std::array<double, 2>& theta) const;
  // Returns dG at T kelvin in kJ/mol.
  ThetaFunction freeEnergy(const std::array<double, 2>& theta, double T) const;

  // Returns theta for the Eyring line ln(k/T) = intercept + slope / T.
  std::array<double, 2> fromEyringLine(double slope, double intercept) const;

 private:
  double Tm_;
};

// Returns the covariance of two functions of theta.
double covarianceOf(const ThetaFunction& a, const ThetaFunction& b, const ThetaCovariance& covariance);

// Returns the value with its standard error when the covariance of theta is known.
FittedValue withError(const ThetaFunction& f, const std::optional<ThetaCovariance>& covariance);

}  // namespace vorlamm
