#pragma once
// Reading spectra from files: the XY data files and spc files the calculation run writes,
// and measured spectra as two-column text. Nothing here depends on the process locale.

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "spectra/spectrum.h"

namespace vorlamm {

// A file that cannot be read as a spectrum. what() is "FILE:LINE: reason", or
// "FILE: reason" when no line is at fault (line() is then 0).
using SpectrumReadError = DataFileError;

// The kinds of file the viewer reads.
enum class SpectrumFormat { Xy, Spc, Measured };

// Returns the format of a file's text: spc when its first line is a lone integer (the
// point count), XY when every line has the XY style's two fixed-point fields (7 and 3
// decimals) and ends in CR LF, measured text otherwise.
SpectrumFormat detectSpectrumFormat(std::string_view text);

// Returns the unit a comment line of measured text states, as a column header does: the
// first line starting with "#" whose first word is "ppm" or "Hz" ("# ppm intensity"), or
// that reads "# unit: ppm", or whose second word is the unit in brackets ("# frequency (Hz)
// measured"); case does not matter. None when no line states one: a unit named in the
// middle of a remark ("shifts drift by 0.0004 ppm/K") states nothing.
std::optional<FrequencyUnit> statedFrequencyUnit(std::string_view text);

// Parses a file's text, naming `file` in errors. The first column of measured text is in
// the unit a comment line states (statedFrequencyUnit), else in ppm when `measuredInPpm`,
// else in Hz; XY and spc files carry their own units. Content that
// is not text is refused before it is parsed, as requireSpectrumText (text_content.h) says.
Spectrum parseSpectrum(std::string_view text, const std::string& file, bool measuredInPpm);

// Reads and parses the file at `path`.
Spectrum readSpectrumFile(const std::string& path, bool measuredInPpm);

}  // namespace vorlamm
