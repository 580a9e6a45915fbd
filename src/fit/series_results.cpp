/*
 * Turns the optimum of a series fit and its unscaled covariance into reported values with errors.
 * The shared quantities come first: they store the scaled covariance of the activation parameters
 * in the result, and the per-spectrum step reads it back for the errors of rates and free
 * energies. Both steps expect the optimum and the error scale to be set in the result already, and
 * the second also the noise levels and chi-squares. Variances are multiplied by the error scale,
 * so errors grow with its square root.
 */
#include "fit/series_results.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fit/least_squares.h"

namespace vorlamm {

namespace {

// Returns the standard error of a parameter whose unscaled variance is `variance`.
double scaledError(double variance, double residualVariance) {
  // Rounding can leave a variance slightly below zero; clamping it gives an error of 0 instead of
  // NaN from the root.
  return std::sqrt(std::max(variance, 0.0) * residualVariance);
}

}  // namespace

void reportSharedQuantities(const SeriesSpectrumModel& model, const std::optional<FullCovariance>& covariance,
                            SeriesFitResult& result) {
  const ActivationModel& activation = model.activation();
  const SeriesLayout& layout = model.layout();
  const SeriesParameters& p = result.optimum;
  const double s2 = result.errorScale;
  if (covariance) {
    ThetaCovariance scaled = covariance->theta;
    for (double& c : scaled) c *= s2;
    result.thetaCovariance = scaled;
  }
  const ThetaFunction dH = activation.enthalpy(p.activation);
  const ThetaFunction dS = activation.entropy(p.activation);
  result.dH = withError(dH, result.thetaCovariance);
  result.dS = withError(dS, result.thetaCovariance);
  result.dG298 = withError(activation.freeEnergy(p.activation, kReferenceTemperature), result.thetaCovariance);
  // Both errors must be above zero because their product divides the covariance: 1.8 with errors 2
  // and 1 gives a correlation of 0.9.
  if (result.thetaCovariance && result.dH.error && result.dS.error && *result.dH.error > 0 &&
      *result.dS.error > 0) {
    result.dHdSCovariance = covarianceOf(dH, dS, *result.thetaCovariance);
    result.dHdSCorrelation = *result.dHdSCovariance / (*result.dH.error * *result.dS.error);
  }
  if (layout.driftSize() == 0) return;
  result.driftAboutMean = layout.driftAboutMean();
  const std::vector<double> drifts = layout.siteDrifts(p.drift);
  const std::vector<double> corrections = layout.siteCorrections(p.drift);
  const auto k = static_cast<std::size_t>(layout.driftSize());
  // The drift covariance is a row-major square of side 2k: the k coefficients of the site
  // corrections, then the k of the drifts. With k = 2 and first = 2, a = 1, b = 0 reads element 3
  // * 4 + 2 = 14.
  const std::size_t size = 2 * k;
  // A site's value is a row of the basis times the coefficients from `first` on.
  const auto errorOf = [&](int site, std::size_t first) -> std::optional<double> {
    if (!covariance) return std::nullopt;
    double variance = 0;
    for (std::size_t a = 0; a < k; ++a) {
      for (std::size_t b = 0; b < k; ++b) {
        variance += layout.driftBasis(site, static_cast<int>(a)) * covariance->drift[(first + a) * size + first + b] *
                    layout.driftBasis(site, static_cast<int>(b));
      }
    }
    return scaledError(variance, s2);
  };
  for (int j = 0; j < layout.sites(); ++j) {
    const auto site = static_cast<std::size_t>(j);
    result.drift.push_back({drifts[site], errorOf(j, k)});
    // The file's shift counts as exact, so the error is that of the correction alone.
    result.siteShifts.push_back({model.fileShift(j) + corrections[site], errorOf(j, 0)});
  }
}

// Entry i of every per-spectrum vector must belong to spectrum i.
void reportSpectra(const SeriesSpectrumModel& model, const std::vector<SeriesSpectrum>& spectra,
                   const std::vector<RateFitResult>& singles, const std::optional<FullCovariance>& covariance,
                   std::vector<SpectrumAtOptimum>& at, SeriesFitResult& result) {
  const ActivationModel& activation = model.activation();
  const SeriesLayout& layout = model.layout();
  const SeriesParameters& p = result.optimum;
  const double s2 = result.errorScale;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    SeriesSpectrumFit f;
    const double T = spectra[i].temperature;
    const FittedValue logRate = withError(activation.logRate(p.activation, T), result.thetaCovariance);
    f.rate.value = std::exp(logRate.value);
    f.logRateError = logRate.error;
    // The fit's error is on ln k, so to first order the rate's is k times it: 0.05 at 200 s^-1
    // gives 10 s^-1.
    if (logRate.error) f.rate.error = f.rate.value * *logRate.error;
    f.dG = withError(activation.freeEnergy(p.activation, T), result.thetaCovariance);
    f.single = singles[i];
    f.scale.value = at[i].linear.scale;
    f.baseline.value = at[i].linear.baseline;
    if (covariance) {
      // The linear block is (alpha, beta) with a = a0 alpha and b = b0 + sigma beta.
      const std::array<double, 4>& c = covariance->linear[i];
      f.scale.error = std::fabs(at[i].linear.scale) * scaledError(c[0], s2);
      f.baseline.error = spreadOf(spectra[i].values) * scaledError(c[3], s2);
    }
    const auto extra = [&](int index, double factor) {
      FittedValue v{p.extras[i][static_cast<std::size_t>(index)] * factor, std::nullopt};
      if (covariance) {
        const auto e = static_cast<std::size_t>(layout.extrasSize());
        const auto k = static_cast<std::size_t>(index);
        // k * e + k picks the diagonal element, the extra's own variance; with e = 3 and k = 1
        // that is element 4.
        v.error = std::fabs(factor) * scaledError(covariance->extras[i][k * e + k], s2);
      }
      return v;
    };
    // A negative index marks an extra that is not free, whose field is then left unset.
    if (layout.shiftIndex() >= 0) f.shift = extra(layout.shiftIndex(), 1.0);
    if (layout.widthIndex() >= 0) f.width = extra(layout.widthIndex(), 1.0);
    // The factor turns radians into degrees, for the value and its error alike.
    if (layout.phaseIndex() >= 0) f.phase = extra(layout.phaseIndex(), 180 / std::numbers::pi);
    f.rmsResidual = std::sqrt(at[i].sumOfSquares / static_cast<double>(spectra[i].values.size()));
    f.noiseLevel = result.noiseLevels[i];
    f.chiSquarePerPoint = result.spectrumChiSquarePerPoint[i];
    f.fitted = std::move(at[i].fitted);
    f.residuals = std::move(at[i].residuals);
    result.spectra.push_back(std::move(f));
  }
}

}  // namespace vorlamm
