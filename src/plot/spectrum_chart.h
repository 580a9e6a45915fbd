#pragma once
// The chart of one or more spectra: a line per spectrum, named in the legend, on a
// frequency axis whose high values are on the left, overlaid or stacked.

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "spectra/frequency_axis.h"
#include "spectra/spectrum.h"

namespace vorlamm {

// How spectra are drawn.
struct PlotSettings {
  std::optional<double> mhz;  // spectrometer frequency of the spectra that give none
  bool stack = false;         // offset the spectra vertically, the first one on top
};

// The visible part of the chart in axis values.
struct PlotRange {
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  bool operator==(const PlotRange&) const = default;
};

class SpectrumChart : public QChart {
 public:
  explicit SpectrumChart(const PlotSettings& settings);

  // Shows these spectra in this order. A range the user zoomed to is kept; otherwise the
  // chart shows all of the new data. Returns the messages for spectra that cannot be
  // placed on the axis (in ppm, with no spectrometer frequency, among Hz spectra).
  // Each spectrum is drawn in the colour of its number in `colours` (colourOf), or of its
  // place when `colours` gives none.
  std::vector<std::string> setSpectra(std::vector<Spectrum> spectra, std::vector<std::size_t> colours = {});
  // Returns the colour of number `number`: no two of the first twenty alike.
  static QColor colourOf(std::size_t number);
  // Offsets the spectra vertically, the first one on top (`stack`), or overlays them, and
  // shows all of them.
  void setStacked(bool stack);

  const std::vector<Spectrum>& spectra() const { return spectra_; }

  // Draws `curve`, a model spectrum, over the spectra in a series of its own, or removes
  // it (nothing). In a stack it lies on the spectrum named by setModelSpectrum (the first
  // by default); with no spectra the axis follows it. A zoomed range is kept as setSpectra
  // keeps it.
  void setModelCurve(std::optional<Spectrum> curve);
  // In a stack, lays the model curve on the spectrum at `index` among those shown.
  void setModelSpectrum(std::size_t index);
  // Returns the series of the model curve, or null when none is drawn. A curve of many
  // more points than the chart has pixel columns is drawn thinned (plot/curve_decimation.h).
  QLineSeries* modelSeries() const { return modelLine_ ? modelLine_->series : nullptr; }
  const PlotSettings& settings() const { return settings_; }
  const FrequencyAxis& frequencyAxis() const { return axis_; }

  // Returns the range that shows all data, with a margin above and below.
  PlotRange fullRange() const { return full_; }
  // Returns the range the axes show now.
  PlotRange visibleRange() const;
  void setVisibleRange(const PlotRange& range);
  // Shows all data.
  void showAll() { setVisibleRange(full_); }
  // Narrows (factor < 1) or widens the frequency range around the axis value `centre`.
  void zoomFrequency(double centre, double factor);

 private:
  // Takes the spectra as they are to be drawn (stacked), with the model curve.
  void rebuildSeries();
  // Takes the model curve as it is to be drawn and sets the range of all data.
  void rebuildModelLine();
  // Fills the series with the points to draw at the visible range and the plot's width.
  void drawLines();
  void updateTicks();
  // Gives an axis the tick interval and label format of the range min to max.
  static void setTicks(QValueAxis* axis, double min, double max);
  void chooseAxis(const std::vector<Spectrum>& spectra);

  // Returns the colour number of the spectrum at `index`.
  std::size_t colourNumber(std::size_t index) const;

  PlotSettings settings_;
  std::vector<Spectrum> spectra_;
  std::vector<std::size_t> colourNumbers_;
  FrequencyAxis axis_;
  PlotRange full_;
  // The range and width a line's series was filled for.
  struct DrawnFor {
    double from = 0, to = 0;
    int columns = 0;
    bool whole = false;  // every point was kept
    bool operator==(const DrawnFor& o) const { return from == o.from && to == o.to && columns == o.columns; }
  };
  // A line as drawn (on the axis, stacked), and its series.
  struct DrawnLine {
    QLineSeries* series = nullptr;
    std::vector<double> x, y;
    std::optional<DrawnFor> drawnFor;  // nothing: to be filled
  };
  struct Bounds {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
    void add(const std::vector<double>& x, const std::vector<double>& y);
  };

  std::vector<DrawnLine> lines_;
  Bounds spectraBounds_;
  double modelOffset_ = 0;
  std::size_t modelSpectrum_ = 0;  // the spectrum the model lies on in a stack
  std::optional<Spectrum> modelCurve_;  // as given, in its own unit
  std::optional<DrawnLine> modelLine_;
  bool settingRange_ = false;
  QValueAxis* xAxis_;
  QValueAxis* yAxis_;
};

}  // namespace vorlamm
