#pragma once
// The pictures of a temperature series and of an Eyring table, drawn with Qt Charts and
// written as PNG or SVG without a window. The interface holds no Qt; only builds with the
// plot library compile series_plot.cpp.

#include <span>
#include <string>
#include <vector>

#include "fit/activation.h"
#include "fit/series_fit.h"

namespace vorlamm {

// Writes PREFIX-fits and PREFIX-eyring, .png or with `svg` .svg. The fits picture stacks
// every spectrum, measured and fitted, in temperature order (the lowest at the bottom),
// each scaled to the same height and labelled with its temperature and the global fit's
// rate, on a ppm axis when the spectrometer frequency `Larmour` (MHz) is positive. The
// Eyring picture shows ln(k/T) against 1000/T: the one-at-a-time rates with their error
// bars, the global fit's line and its 95 % band. Throws PictureError when a picture
// cannot be written.
void writeSeriesPictures(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                         const SeriesFitResult& fit, double Larmour);

// Writes the fits picture of writeSeriesPictures to `path`, .png or .svg; throws
// PictureError for another extension or a picture that cannot be written.
void writeSeriesFitsPicture(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                            const SeriesFitResult& fit, double Larmour);

// Writes the Eyring picture of writeSeriesPictures to `path`, .png or .svg; throws
// PictureError for another extension or a picture that cannot be written.
void writeSeriesEyringPicture(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                              const SeriesFitResult& fit);

// Writes the Eyring picture of a table of rates to `path` (.png or .svg): the rates with
// their error bars when the table gives them, the fitted line and its 95 % band. Throws
// PictureError for another extension or a picture that cannot be written.
void writeEyringPicture(const std::string& path, std::span<const EyringPoint> points,
                        const EyringResult& result);

}  // namespace vorlamm
