#pragma once
// Writing a spectrum as JCAMP-DX 5.01, which every NMR program reads:
//   ##TITLE (the spectrum's title, else its name), ##JCAMP-DX= 5.01,
//   ##DATA TYPE= NMR SPECTRUM, ##.OBSERVE FREQUENCY (MHz) and ##.OBSERVE NUCLEUS when
//   known, ##TEMPERATURE in degrees Celsius (the core standard's unit) when known,
//   ##XUNITS= HZ with x in Hz from 0 ppm, and the points as
//   ##XYDATA= (X++(Y..Y)) in DIFDUP form: each line the abscissa, the first ordinate in
//   SQZ form, then differences (DIF) with repeats (DUP), at most 80 characters; every line
//   after one that ends in a difference starts with that line's last ordinate as the
//   check value, and a last line holds the final check.
// The ordinates are integers times ##YFACTOR, a power of two chosen so that the largest
// magnitude becomes an integer of 30 bits; reading the file back gives every point to
// within half of YFACTOR, and exactly when the values are integers times a power of two,
// as a Bruker 1r is. Points whose spacing is not even to within 1e-4 of a step are
// written as ##XYPOINTS= (XY..XY) instead, one pair a line.
// Lines end in CR LF, as the spectrometer software writes JCAMP-DX and as our other
// output files end them; every reader of the format takes them.

#include <optional>
#include <string>

#include "spectra/spectrum.h"

namespace vorlamm {

// Returns the spectrum as JCAMP-DX text. `fallbackMhz` stands in for a spectrum without
// its own spectrometer frequency. A spectrum without points, or in ppm without any
// frequency, is an Error that names the spectrum.
std::string jcampText(const Spectrum& spectrum, std::optional<double> fallbackMhz = std::nullopt);

// Writes jcampText to the file at `path`, replacing it; failures are IoError.
void writeJcampFile(const Spectrum& spectrum, const std::string& path,
                    std::optional<double> fallbackMhz = std::nullopt);

}  // namespace vorlamm
