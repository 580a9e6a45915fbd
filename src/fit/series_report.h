#pragma once
// The reports of a series fit: readable text, or one JSON object for scripts. Each error
// says how it was obtained: from the covariance of the global fit, from the Monte-Carlo
// spread, or, for the two-step route, from the Eyring line through the one-at-a-time
// rates. Text carries values to six significant digits and errors to two; JSON carries
// every number in full, and null for one that could not be computed.

#include <optional>
#include <string>
#include <vector>

#include "fit/series_fit.h"
#include "fit/series_monte_carlo.h"

namespace vorlamm {

// What a report describes: the spectra as fitted, the fit, and the Monte-Carlo errors
// when they were asked for.
struct SeriesReportInput {
  const std::vector<SeriesSpectrum>& spectra;
  const SeriesFitResult& fit;
  const SeriesFreedoms& free;
  const MonteCarloResult* monteCarlo = nullptr;
  // The spin-system file the system was read from; empty for one that has none.
  std::string spinSystemFile;
};

// Returns the text report.
std::string seriesReportText(const SeriesReportInput& input);

// Returns the report as one JSON object and a line end; its first member,
// "spin_system_file", names the spin-system file (null when there is none).
std::string seriesReportJson(const SeriesReportInput& input);

// Returns the JSON report as CSV for spreadsheets: a header line, then one line per
// spectrum holding every number of the JSON report, its member names as column names (a
// spectrum's own under "spectrum.", nested ones joined by "."), the series-wide values on
// the first spectrum's line only, their fields empty on the others; null is an empty
// field. Lines end in CR LF, as RFC 4180 asks.
std::string seriesReportCsv(const SeriesReportInput& input);

// Returns the names of the free extras in the order of --free ("shift,width,phase,drift").
std::string freeExtrasText(const SeriesFreedoms& free);

}  // namespace vorlamm
