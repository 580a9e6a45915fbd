#pragma once
// Where a series fit starts: every spectrum's rate fitted on its own, the Eyring line
// through those rates, and each spectrum's offset where its own fit put it.

#include <cstddef>
#include <utility>
#include <vector>

#include "core/notifier.h"
#include "core/spin_system.h"
#include "fit/activation.h"
#include "fit/rate_fit.h"
#include "fit/series_fit.h"
#include "fit/series_model.h"

namespace vorlamm {

// Fits each spectrum's rate on its own (the decade scan, with the offset and the extra
// width when they are free), on the budget's threads, each on a model of its own. Pivot
// warnings go to `notifier` on the calling thread, in spectrum order, each prefixed with
// its spectrum's file. Throws FitInputError naming the spectrum when a fit fails at its
// start, and FitCancelled when asked to stop.
std::vector<RateFitResult> fitOneAtATime(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                                         const SeriesOptions& options, Notifier& notifier);

// Returns the Eyring line through the one-at-a-time rates and the number of rates it
// used: weighted by their errors when every rate has one, leaving out rates that ended
// on a limit of the rate fit while two temperatures remain.
std::pair<EyringResult, std::size_t> eyringThroughSingleRates(const std::vector<SeriesSpectrum>& spectra,
                                                              const std::vector<RateFitResult>& fits);

// Returns the mean of the spectra's temperatures, K.
double meanTemperatureOf(const std::vector<SeriesSpectrum>& spectra);

// Returns the global fit's start: theta from the Eyring line, no drift, each spectrum's
// offset from its own fit. The extra width starts at 0, since a spectrum's own fit may
// have narrowed its lines to make up for what only the shared parameters can explain (a
// drift, a phase).
SeriesParameters startingPoint(const SeriesSpectrumModel& model, const EyringResult& line,
                               const std::vector<RateFitResult>& singles);

}  // namespace vorlamm
