#pragma once
// Reading 1D NMR spectra from JCAMP-DX text as spectrometer and processing software write
// it (versions 4.24, 5.x and 6.0):
//   "##XYDATA= (X++(Y..Y))" with ##FIRSTX, ##LASTX, ##NPOINTS, ##XFACTOR, ##YFACTOR;
//   "##XYPOINTS= (XY..XY)" with ##XFACTOR, ##YFACTOR and, when given, ##NPOINTS;
//   "##DATA CLASS= NTUPLES": the page of the SPECTRUM/REAL variable through ##VAR_NAME,
//   ##SYMBOL, ##VAR_TYPE, ##UNITS, ##FACTOR, ##FIRST, ##LAST, ##VAR_DIM and
//   "##DATA TABLE= (X++(R..R)), XYDATA" or "(XR..XR)".
// Numbers in any form of asdf_decoder.h. The spectrum is the first one in the file; in a
// file of several blocks (a LINK block around them), the block that holds it gives the
// other labels. Labels compare as jcampKey says.
//
// The axis: ##XUNITS (or the abscissa's ##UNITS) HZ or PPM; ##.OBSERVE FREQUENCY is the
// spectrometer frequency in MHz. Hz values are moved, when the file has
// ##.SHIFT REFERENCE= (kind, compound, point number, ppm) and a frequency, so that the
// point named there lies at its ppm value times the frequency (the Hz scale of Bruker's
// files starts at the last point); without one, Hz values count from 0 ppm.
//
// What the file records of the experiment: the nucleus from ##.OBSERVE NUCLEUS ("^1H"
// gives "1H"); the title from ##TITLE (its lines separated by "\n"); the temperature in
// kelvin from Bruker's ##$TE (kelvin), else ##.TEMPERATURE, else ##TEMPERATURE, whose
// unit is degrees Celsius as the JCAMP-DX core standard defines it unless the value says
// "K" (or "C", "DEG C", "°C" for Celsius).

#include <string>
#include <string_view>

#include "spectra/spectrum.h"

namespace vorlamm {

// Returns whether text is JCAMP-DX: its first visible characters, after blanks, line ends
// and a UTF-8 byte-order mark, are "##".
bool looksLikeJcamp(std::string_view text);

// Parses JCAMP-DX text, naming `file` in errors and taking its bare name as the
// spectrum's name. Errors are DataFileError naming the line: a missing or malformed label,
// an axis other than HZ or PPM, a failed DIF check, a point count that disagrees with
// ##NPOINTS or ##VAR_DIM, an unknown character, a time-domain or 2D file. Content that is
// not text is refused before it is parsed, as requireSpectrumText (text_content.h) says.
Spectrum parseJcamp(std::string_view text, const std::string& file);

// Reads and parses the JCAMP-DX file at `path`.
Spectrum readJcampFile(const std::string& path);

}  // namespace vorlamm
