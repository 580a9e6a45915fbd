#pragma once
// The spectra of a temperature series as the command line names them: words
// "PATH[@KELVIN]" and list files of lines "PATH [KELVIN]".
//
// A list file has the layout of the other text tables (files/column_text_reader.h): blank
// lines and lines whose first visible character is "#" or ";" are skipped, fields are
// separated by blanks, tabs or commas, lines end in LF or CR LF. A line's last field is
// its temperature in kelvin when it is a number and the line has more than one field;
// the text before it is the path, which may hold blanks. Relative paths are relative to
// the folder of the list file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "core/spin_system.h"
#include "fit/measured_range.h"
#include "fit/series_fit.h"
#include "spectra/spectrum.h"

namespace vorlamm {

// A spectrum of the series and the temperature given with it.
struct SeriesEntry {
  std::string path;
  std::optional<double> temperature;  // K
};

// A command line that asks for something the series cannot do: the program's usage error.
class SeriesUsageError : public Error {
 public:
  using Error::Error;
};

// Splits a word at its last "@" when the text after it is a number: the path before it,
// that number the temperature. Without "@", or when the text after the last one is not a
// number, the whole word is the path. Raises SeriesUsageError for an empty path or
// temperature and for a temperature that is not a positive finite number.
SeriesEntry parseSpectrumWord(std::string_view word);

// Parses a list file's text; `listPath` names it in errors and gives the folder relative
// paths start from. Raises DataFileError for a temperature that is not positive and for
// a list without entries.
std::vector<SeriesEntry> parseSeriesList(std::string_view text, const std::string& listPath);

// Reads the list file at `listPath` and parses it.
std::vector<SeriesEntry> readSeriesList(const std::string& listPath);

// Opens one measured spectrum in any form the program reads; every spectrum of a series
// is opened through here.
Spectrum openSeriesSpectrum(const std::string& path, bool measuredInPpm);

// Reads the spectrum of every entry for `system` (two-column text in ppm when
// `measuredInPpm`), assigns each its temperature (the entry's, else the one its file
// records) and keeps the points in the window (all without one). Raises SeriesUsageError
// for a spectrum named twice (as the same path or as another path to the same file),
// for a spectrum without a positive temperature and for temperatures all equal,
// FitInputError for spectra from different spectrometer frequencies (or one that is not
// the spin system's) and for a window with too few points for `free`, each naming the
// spectrum, and the readers' errors.
std::vector<SeriesSpectrum> loadSeriesSpectra(const SpinSystemFile& system,
                                              const std::vector<SeriesEntry>& entries, bool measuredInPpm,
                                              const std::optional<PpmRange>& window,
                                              const SeriesFreedoms& free);

}  // namespace vorlamm
