#pragma once
// vorlamm-fit series: one fit of the activation parameters to a whole temperature series.
// The command line's parser fills a SeriesRequest and calls runSeries, which reads the
// inputs, fits, and writes the report, the columns and the pictures.
//
//   vorlamm-fit series --spin FILE [SPECTRUM[@KELVIN]]... [--list FILE] [--ppm]
//       [--from PPM --to PPM] [--free LIST] [--mc N] [--seed N] [--json] [--out FILE]
//       [--plot PREFIX [--svg]] [--max-iterations N]

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fit/measured_range.h"
#include "fit/series_fit.h"
#include "fit/series_input.h"
#include "spectra/spectrum.h"

namespace vorlamm {

// Draws the series' pictures: PREFIX-fits and PREFIX-eyring, .png or with `svg` .svg.
// fit/series_plot.h offers writeSeriesPictures; a build without the plot library has none.
using SeriesPictureWriter =
    std::function<void(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                       const SeriesFitResult& fit, double Larmour)>;

// Everything the command line of vorlamm-fit series can ask for. The command line's table
// (vorlamm_fit.cpp) checks what goes together; a request reaches runSeries with a spin
// system, spectra or a list, --from and --to both or neither, and --svg or --plot only
// where pictures can be drawn.
struct SeriesRequest {
  std::string spin;                   // --spin FILE: the spin-system file (required)
  std::vector<std::string> spectra;   // SPECTRUM[@KELVIN] words, in the order given
  std::string list;                   // --list FILE: lines "PATH [KELVIN]"; empty: none
  bool ppm = false;                   // --ppm: two-column text gives ppm (default Hz)
  std::optional<double> fromPpm;      // --from PPM: one end of the window
  std::optional<double> toPpm;        // --to PPM: the other end; both or neither
  SeriesFreedoms free;                // --free LIST: shift, width, phase, drift
  int monteCarlo = 0;                 // --mc N: N synthetic series for Monte-Carlo errors; 0: none
  std::uint64_t seed = 1;             // --seed N: the Monte-Carlo noise's seed
  bool json = false;                  // --json: the report as one JSON object
  std::string out;                    // --out FILE: every spectrum's columns; empty: none
  std::string plot;                   // --plot PREFIX: PREFIX-fits and PREFIX-eyring pictures
  bool svg = false;                   // --svg: the pictures as SVG instead of PNG
  int maxIterations = 100;            // --max-iterations N: of the global fit and of each rate fit
  int threads = 0;                    // threads in all, the calling one included; 0: every core
  bool strict = false;                // --strict: any warning makes the exit status 3
  std::optional<double> shiftsAt;     // --shifts-at K: where the spin system's shifts hold; none: the lowest T
  SeriesPictureWriter writePictures;  // what --plot calls; empty: --plot is refused
};

// Exit statuses of runSeries: 0 success, 1 an error or a fit that did not converge (its
// best point is still reported), 2 a usage error.
inline constexpr int kSeriesExitFailed = 1;
inline constexpr int kSeriesExitUsage = 2;
// With --strict, a fit that reported warnings (and would otherwise succeed).
inline constexpr int kSeriesExitWarnings = 3;

// Runs the request: the report on `out`; notices, errors ("vorlamm-fit: ...") and, when
// `err` is standard error on a terminal, the Monte-Carlo progress line on `err`. Returns
// the exit status. Usage errors: only one spectrum, a spectrum without a temperature
// (named), temperatures all equal.
int runSeries(const SeriesRequest& request, std::ostream& out, std::ostream& err);

// Reads the spin-system file of a fit as readSpinSystemFile does. A file that cannot be
// opened keeps the reader's error; one that is malformed is a FitInputError "FILE: reason"
// with the reason in words (spinSystemReadReason), one without sites a FitInputError too.
// A file whose name ends in ".toml" is read as a coupled system (fit/coupled_model.h),
// whose errors are DataFileErrors naming the file and the line.
SpinSystemFile readFitSpinSystem(const std::string& path);

// The spectra of a series read and restricted to the window, temperatures assigned.
struct LoadedSeries {
  SpinSystemFile system;
  std::vector<SeriesSpectrum> spectra;
};

// Reads the spin system and every spectrum the request names, assigns each its temperature
// (the one given with its path, else the one its file records) and keeps the points in the
// window. Raises SeriesUsageError for the usage errors of runSeries, FitInputError for
// spectra from different spectrometer frequencies (or one that is not the spin system's)
// and for a window with too few points, each naming the spectrum, and the readers' errors.
LoadedSeries loadSeries(const SeriesRequest& request);

}  // namespace vorlamm
