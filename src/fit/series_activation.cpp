/*
 * Evaluates the activation quantities as linear functions of theta, each with its gradient, so
 * that withError and covarianceOf can propagate the covariance of theta without differentiating
 * anything. A change to a formula must be made in its value and its gradient alike.
 */
#include "fit/series_activation.h"

#include <cmath>

#include "fit/activation.h"

namespace vorlamm {

namespace {

// R in J/(mol K), as a double.
constexpr double kR = static_cast<double>(kGasConstant);

}  // namespace

ThetaFunction ActivationModel::logRate(const std::array<double, 2>& theta, double T) const {
  const long double base = std::log(kBoltzmann * T / kPlanck);
  // The lever is zero at Tm, where the rate depends on g alone; with Tm = 300 and T = 250 it is
  // 0.2.
  const double lever = Tm_ / T - 1;
  return {static_cast<double>(base - theta[0] - static_cast<long double>(theta[1]) * lever), {-1.0, -lever}};
}

ThetaFunction ActivationModel::enthalpy(const std::array<double, 2>& theta) const {
  // The division by 1000 turns J into kJ; entropy stays in J.
  const double factor = kR * Tm_ / 1000;
  return {factor * theta[1], {0.0, factor}};
}

ThetaFunction ActivationModel::entropy(const std::array<double, 2>& theta) const {
  return {kR * (theta[1] - theta[0]), {-kR, kR}};
}

ThetaFunction ActivationModel::freeEnergy(const std::array<double, 2>& theta, double T) const {
  const double dg = kR * T / 1000;
  const double dc = kR * (Tm_ - T) / 1000;
  return {dg * theta[0] + dc * theta[1], {dg, dc}};
}

std::array<double, 2> ActivationModel::fromEyringLine(double slope, double intercept) const {
  // ln(k/T) = ln(k_B/h) - g + c - c Tm / T: the slope is -c Tm, the intercept ln(k_B/h) - g + c.
  const double c = -slope / Tm_;
  // Solves the intercept for g, which needs the c just found from the slope.
  const double g = static_cast<double>(std::log(kBoltzmann / kPlanck) + c - intercept);
  return {g, c};
}

double covarianceOf(const ThetaFunction& a, const ThetaFunction& b, const ThetaCovariance& covariance) {
  double sum = 0;
  for (int r = 0; r < 2; ++r) {
    // Adds up the product gradient(a)^T C gradient(b), with element (r, c) of C at index 2r + c.
    for (int c = 0; c < 2; ++c) sum += a.gradient[r] * covariance[r * 2 + c] * b.gradient[c];
  }
  return sum;
}

FittedValue withError(const ThetaFunction& f, const std::optional<ThetaCovariance>& covariance) {
  FittedValue v{f.value, std::nullopt};
  if (covariance) {
    const double variance = covarianceOf(f, f, *covariance);
    // A negative or NaN variance leaves the error empty instead of passing a NaN on to the report.
    if (variance >= 0) v.error = std::sqrt(variance);
  }
  return v;
}

}  // namespace vorlamm
