#pragma once
// vorlamm-fit --plot: the pictures of fit_plot/, drawn by a module that is loaded only when
// a picture is asked for (fit_pictures_module.cpp), so that vorlamm-fit links no Qt and
// starts as fast as a Qt-free program.

#include <span>
#include <string>
#include <vector>

#include "fit/activation.h"
#include "fit/measured_range.h"
#include "fit/rate_fit.h"
#include "fit/series_fit.h"

namespace vorlamm {

// Returns whether this build can draw pictures.
inline bool fitPicturesAvailable() {
#ifdef VORLAMM_PICTURE_MODULE
  return true;
#else
  return false;
#endif
}

// Draw as fit_plot/fit_plot.h and fit_plot/series_plot.h describe. Throw std::runtime_error
// with the reason when the module cannot be loaded or the picture not written.
void drawFitPicture(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit,
                    double Larmour);
void drawSeriesPictures(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                        const SeriesFitResult& fit, double Larmour);
void drawEyringPicture(const std::string& path, std::span<const EyringPoint> points, const EyringResult& result);

// The module's entry points: each returns false and sets `error` when its picture cannot
// be written. Exceptions never cross the module's boundary.
struct FitPictureEntries {
  bool (*fitPicture)(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit,
                     double Larmour, std::string& error);
  bool (*seriesPictures)(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                         const SeriesFitResult& fit, double Larmour, std::string& error);
  bool (*eyringPicture)(const std::string& path, std::span<const EyringPoint> points, const EyringResult& result,
                        std::string& error);
};

}  // namespace vorlamm

// The name the loader looks the module's table up by: a function returning
// `const vorlamm::FitPictureEntries*`.
#define VORLAMM_FIT_PICTURES_ENTRY "vorlamm_fit_pictures"
