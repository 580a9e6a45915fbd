#pragma once
// Reading spectra from files: the XY data files and spc files the calculation run writes,
// and measured spectra as two-column text. Nothing here depends on the process locale.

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

// Parses a file's text, naming `file` in errors. `measuredInPpm` says that the first
// column of measured text is in ppm; XY and spc files carry their own units. Content that
// is not text is refused before it is parsed, as requireSpectrumText (text_content.h) says.
Spectrum parseSpectrum(std::string_view text, const std::string& file, bool measuredInPpm);

// Reads and parses the file at `path`.
Spectrum readSpectrumFile(const std::string& path, bool measuredInPpm);

}  // namespace vorlamm
