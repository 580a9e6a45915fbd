#include "fit/model_curve.h"

#include <algorithm>
#include <cmath>

#include "base/float_env.h"
#include "core/spectrum_model.h"
#include "fit/scale_baseline.h"
#include "fit/coupled_model.h"

namespace vorlamm {

std::vector<double> computeModelCurve(const SpinSystemFile& system, double rate, std::span<const double> hz) {
  // Without a cancel flag the computation always ends with the curve.
  return *computeModelCurve(system, rate, hz, CoupledControl{});
}

std::optional<std::vector<double>> computeModelCurve(const SpinSystemFile& system, double rate,
                                                     std::span<const double> hz,
                                                     const CoupledControl& control) {
  // The fast model: one eigendecomposition for the whole curve, so a slider redraws
  // thousands of points at once; it agrees with a calculation run to 1e-9 of the peak. A
  // coupled system is drawn by the coupled model, which reports and may stop.
  FitLineshape model(system);
  ModelParameters parameters;
  parameters.rate = rate;
  std::vector<double> values(hz.size());
  if (!model.computePhased(parameters, hz, values, {}, control)) return std::nullopt;
  return values;
}

std::vector<double> runGridFrequencies(long double fromPpm, long double toPpm, std::int32_t points,
                                       double mhz) {
  clearFloatErrors();
  // As a run: the ends multiplied unrounded, the step from their stored values.
  double nyu1 = storeChecked(fromPpm * mhz);
  double nyu2 = storeChecked(toPpm * mhz);
  const double D_nyu = storeChecked(std::fabs(static_cast<long double>(nyu1) - nyu2) /
                                    static_cast<long double>(static_cast<std::int64_t>(points) - 1));
  if (nyu2 > nyu1) std::swap(nyu1, nyu2);
  std::vector<double> hz(static_cast<std::size_t>(points > 0 ? points : 0));
  for (std::int32_t p = 0; p < points; ++p)
    hz[static_cast<std::size_t>(p)] = gridFrequency<NoFloatChecks>(p, D_nyu, nyu2);
  checkFloat();
  return hz;
}

OverlayScale overlayScale(std::span<const double> model, std::span<const double> measured) {
  const std::size_t n = std::min(model.size(), measured.size());
  if (n < 2) return {};
  model = model.first(n);
  // A flat model has no scale that fits.
  const auto [low, high] = std::minmax_element(model.begin(), model.end());
  if (!(*low < *high)) return {};
  const ScaleAndBaseline fit = fitScaleAndBaseline(model, measured.first(n));
  if (!std::isfinite(fit.scale) || !std::isfinite(fit.baseline)) return {};
  return {fit.scale, fit.baseline};
}

}  // namespace vorlamm
