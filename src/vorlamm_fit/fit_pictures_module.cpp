// The picture module of vorlamm-fit: the Qt part of --plot, loaded only when a picture is
// asked for, so that vorlamm-fit itself starts without loading Qt.

#include <exception>

#include "base/errors.h"
#include "fit_plot/fit_plot.h"
#include "fit_plot/series_plot.h"
#include "vorlamm_fit/fit_pictures.h"

#if defined(_WIN32)
#define VORLAMM_PICTURE_EXPORT __declspec(dllexport)
#else
#define VORLAMM_PICTURE_EXPORT __attribute__((visibility("default")))
#endif

namespace vorlamm {

namespace {

// Runs `draw`; on failure keeps the message the program would print and returns false.
template <typename Draw>
bool drawn(std::string& error, Draw&& draw) {
  try {
    draw();
    return true;
  } catch (const std::exception& failure) {
    error = errorBoxText(failure);
    return false;
  }
}

const FitPictureEntries kEntries{
    [](const std::string& path, const MeasuredRange& measured, const RateFitResult& fit, double Larmour,
       std::string& error) { return drawn(error, [&] { writeFitPicture(path, measured, fit, Larmour); }); },
    [](const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra, const SeriesFitResult& fit,
       double Larmour, std::string& error) {
      return drawn(error, [&] { writeSeriesPictures(prefix, svg, spectra, fit, Larmour); });
    },
    [](const std::string& path, std::span<const EyringPoint> points, const EyringResult& result,
       std::string& error) { return drawn(error, [&] { writeEyringPicture(path, points, result); }); },
};

}  // namespace

}  // namespace vorlamm

extern "C" VORLAMM_PICTURE_EXPORT const vorlamm::FitPictureEntries* vorlamm_fit_pictures() {
  return &vorlamm::kEntries;
}
