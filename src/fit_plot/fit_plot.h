#pragma once
// vorlamm-fit --plot: the measured spectrum, the fitted curve and the residual drawn by the
// viewer's plot library. The interface holds no Qt; only builds with the plot library
// compile fit_plot.cpp and offer the option.

#include <string>

#include "fit/measured_range.h"
#include "fit/rate_fit.h"

namespace vorlamm {

// Draws the measured points, the fit and the residual (shifted below the spectrum, so
// that it does not cover it) on the viewer's frequency axis, in ppm when the spectrometer
// frequency `Larmour` (MHz) is positive, and writes the picture to `path` in the format of
// its extension. Throws the plot library's PictureError when the picture cannot be written.
void writeFitPicture(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit,
                     double Larmour);

}  // namespace vorlamm
