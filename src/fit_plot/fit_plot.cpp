/*
 * Builds three spectra on the measured points' x values, the residual moved down by a constant,
 * and passes them with the plot settings to the picture export, which writes the file.
 */
#include "fit_plot/fit_plot.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "plot/picture_export.h"

namespace vorlamm {

void writeFitPicture(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit,
                     double Larmour) {
  const std::optional<double> mhz = Larmour > 0 ? std::optional<double>(Larmour) : std::nullopt;
  // Neither the measured values nor the residuals may be empty, as the extremes are dereferenced
  // directly.
  const auto [low, high] = std::minmax_element(measured.values.begin(), measured.values.end());
  const double highestResidual = *std::max_element(fit.residuals.begin(), fit.residuals.end());
  // The residual's highest point a twentieth of the spectrum's height below its lowest.
  const double offset = *low - highestResidual - 0.05 * (*high - *low);
  // With values from 0 to 100 and a highest residual of 3, the offset is 0 - 3 - 5 = -8, so the
  // shifted residual peaks at -5.
  std::vector<double> shifted;
  for (double r : fit.residuals) shifted.push_back(r + offset);

  // Every curve takes measured.x, so y must hold one value per measured point, in the same order.
  const auto curve = [&](const char* name, const std::vector<double>& y) {
    Spectrum s;
    s.name = name;
    s.unit = measured.unit;
    s.x = measured.x;
    s.y = y;
    s.mhz = mhz;
    return s;
  };
  const std::vector<Spectrum> spectra = {
      curve("measured", measured.values),
      curve("fitted", fit.fitted),
      curve("residual (shifted down)", shifted),
  };
  PlotSettings settings;
  settings.mhz = mhz;

  exportPictureWithoutWindow("vorlamm-fit", spectra, settings, QString::fromStdString(path));
}

}  // namespace vorlamm
