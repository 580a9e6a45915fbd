/*
 * Brings Eyring fits from a rate table and from a temperature series into one form, a line with a
 * quadratic for its variance. The band is then the Student quantile times the square root of that
 * quadratic, whichever fit it came from. Without a known variance there is a line but no band.
 */
#include "fit/eyring_line.h"

#include <array>
#include <cmath>
#include <limits>

namespace vorlamm {

namespace {

constexpr double kR = static_cast<double>(kGasConstant);

double logBoltzmannOverPlanck() { return static_cast<double>(std::log(kBoltzmann / kPlanck)); }

}  // namespace

std::optional<double> EyringLine::halfBandAt(double x) const {
  if (!variance) return std::nullopt;
  const double v = (*variance)[0] + (*variance)[1] * x + (*variance)[2] * x * x;
  // Rounding can take the quadratic slightly below zero where its terms nearly cancel, and the
  // square root would then be NaN.
  return studentQuantile975(degreesOfFreedom) * std::sqrt(std::max(v, 0.0));
}

EyringLine eyringLineOf(const EyringResult& result) {
  EyringLine line;
  line.intercept = result.intercept;
  line.slope = result.slope;
  line.degreesOfFreedom = static_cast<double>(result.points) - 2;
  if (result.dH.error && result.dS.error && result.dG298.error) {
    const double x0 = 1 / kReferenceTemperature;
    // Undoes the conversion to kJ/mol to get back the standard error of the slope in K.
    const double slopeError = *result.dH.error * 1000 / kR;
    const double interceptError = *result.dS.error / kR;
    const double lineError = *result.dG298.error * 1000 / (kR * kReferenceTemperature);
    const double c = slopeError * slopeError;
    const double a = interceptError * interceptError;
    // Solves a + b x0 + c x0^2 = lineError^2 for b, the only coefficient that the slope and
    // intercept errors leave open.
    const double b = (lineError * lineError - a - c * x0 * x0) / x0;
    line.variance = std::array<double, 3>{a, b, c};
  }
  return line;
}

EyringLine eyringLineOf(const SeriesFitResult& fit) {
  // ln(k/T) = ln(k_B/h) - g + c - c Tm x; its gradient in (g, c) is (-1, u), u = 1 - Tm x.
  const double Tm = fit.meanTemperature;
  const double g = fit.optimum.activation[0], c = fit.optimum.activation[1];
  EyringLine line;
  line.intercept = logBoltzmannOverPlanck() - g + c;
  line.slope = -c * Tm;
  // Compared before subtracting so that the count cannot fall below zero; zero makes the quantile
  // infinite.
  line.degreesOfFreedom =
      fit.points > fit.parameters ? static_cast<double>(fit.points - fit.parameters) : 0.0;
  if (fit.thetaCovariance) {
    const ThetaCovariance& C = *fit.thetaCovariance;
    // C_gg - 2 C_gc u + C_cc u^2 with u = 1 - Tm x, as a quadratic in x.
    line.variance = std::array<double, 3>{C[0] - 2 * C[1] + C[3], 2 * Tm * (C[1] - C[3]), C[3] * Tm * Tm};
  }
  return line;
}

double studentQuantile975(double dof) {
  // The negated test sends NaN here as well.
  if (!(dof >= 1)) return std::numeric_limits<double>::infinity();
  static constexpr double table[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                     2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                     2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  // A fractional count is rounded down inside the table, which gives the wider band: 4.7 takes the
  // entry for 4, 2.776. From 31 on the expansion takes over, giving about 2.039 after the table's
  // last 2.042.
  const auto whole = static_cast<std::size_t>(std::floor(dof));
  if (whole <= 30) return table[whole - 1];
  // Beyond the table, the Cornish-Fisher expansion about the normal quantile.
  const double z = 1.959963984540054;
  return z + (z * z * z + z) / (4 * dof) + (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * dof * dof);
}

}  // namespace vorlamm
