#pragma once
// Writing a chart of spectra to a PNG or SVG file without showing it.

#include <QSize>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "plot/spectrum_chart.h"

namespace vorlamm {

enum class PictureFormat { Png, Svg };

// Returns the format a file name's extension asks for (".png" or ".svg", in any case).
std::optional<PictureFormat> pictureFormatOf(const QString& path);

// A picture that could not be written; what() names the file.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws the spectra as the viewer does at `size` pixels, showing `range` or all the data,
// and writes the picture to `path` in the format of its extension. Returns the messages
// for spectra that could not be placed (they are left out). Needs a QApplication.
std::vector<std::string> exportPicture(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
                                       std::optional<PlotRange> range, const QString& path, QSize size);

}  // namespace vorlamm
