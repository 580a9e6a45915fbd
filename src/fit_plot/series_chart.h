#pragma once
// The Eyring chart of a series fit as a Qt Charts chart, for a window to show; the Eyring
// picture of series_plot.h is this chart written to a file.

#include <QChart>
#include <vector>

#include "fit/series_fit.h"

namespace vorlamm {

// Returns a new chart (the caller owns it) of ln(k/T) against 1000/T: the one-at-a-time
// rates with their error bars (series "one-at-a-time rates"; those at a limit of the rate
// fit left out), the global fit's line ("global fit") and its 95 % band ("95 % band").
QChart* seriesEyringChart(const std::vector<SeriesSpectrum>& spectra, const SeriesFitResult& fit);

}  // namespace vorlamm
