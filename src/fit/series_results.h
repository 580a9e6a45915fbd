#pragma once
// What a series fit reports from its optimum and covariance: the shared quantities
// (activation parameters, drifts) and each spectrum's.

#include <optional>
#include <vector>

#include "fit/rate_fit.h"
#include "fit/series_covariance.h"
#include "fit/series_fit.h"
#include "fit/series_minimise.h"
#include "fit/series_model.h"

namespace vorlamm {

// Sets result's activation parameters, their covariance and the drifts from result.optimum
// and the unscaled `covariance`, scaled by result.errorScale.
void reportSharedQuantities(const SeriesSpectrumModel& model, const std::optional<FullCovariance>& covariance,
                            SeriesFitResult& result);

// Appends each spectrum's rate, free energy, scale, baseline and extras with their
// errors to result.spectra, taking the model's values from `at` (moved from).
void reportSpectra(const SeriesSpectrumModel& model, const std::vector<SeriesSpectrum>& spectra,
                   const std::vector<RateFitResult>& singles, const std::optional<FullCovariance>& covariance,
                   std::vector<SpectrumAtOptimum>& at, SeriesFitResult& result);

}  // namespace vorlamm
