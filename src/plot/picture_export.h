#pragma once
// Writing a chart of spectra to a PNG or SVG file without showing it.

#include <QGraphicsScene>
#include <QPainter>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line/picture_options.h"
#include "plot/spectrum_chart.h"

namespace vorlamm {

// A picture that could not be written; what() names the file.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The chart of a picture in a scene of its own, laid out at the picture's size, showing
// `range` or all of the data. Needs a QApplication.
class PictureScene {
 public:
  PictureScene(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
               std::optional<PlotRange> range, QSize size);

  SpectrumChart& chart() { return *chart_; }
  // Returns the messages for spectra that could not be placed (they are left out).
  const std::vector<std::string>& problems() const { return problems_; }
  // Draws the picture with its top left corner at the painter's origin.
  void render(QPainter& painter);

 private:
  QGraphicsScene scene_;  // owns the chart
  SpectrumChart* chart_;
  QSize size_;
  std::vector<std::string> problems_;
};

// Draws the spectra as the viewer does at `size` pixels and writes the picture to `path`
// in the format of its extension (command_line/picture_options.h). Returns the messages for spectra that could not be
// placed. Throws PictureError when the picture cannot be written.
std::vector<std::string> exportPicture(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
                                       std::optional<PlotRange> range, const QString& path, QSize size);

// Keeps Qt's own diagnostics (about the desktop session, or a missing XDG_RUNTIME_DIR
// while the application is made, say) off standard error, all but the critical ones, so
// that a program without a window writes only its own messages there. Call it before the
// Qt application is made.
void quietenQtMessages();

// Runs `draw` inside a Qt application: the one that exists, or else one of its own named
// `program` on the offscreen platform (no display needed), with Qt's non-critical messages
// kept off standard error, so that a program without a window can draw.
void withDrawingApplication(const char* program, const std::function<void()>& draw);

// Writes a picture as exportPicture does at the default size, from a program that has no Qt application of
// its own: runs one on the offscreen platform for the drawing (no display needed), with
// Qt's non-critical messages kept off standard error. `program` names the application.
std::vector<std::string> exportPictureWithoutWindow(const char* program, const std::vector<Spectrum>& spectra,
                                                    const PlotSettings& settings, const QString& path);

}  // namespace vorlamm
