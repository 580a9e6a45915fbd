#pragma once
// The chart of one or more spectra: a line per spectrum, named in the legend, on a
// frequency axis whose high values are on the left, overlaid or stacked.

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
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
  std::vector<std::string> setSpectra(std::vector<Spectrum> spectra);

  const std::vector<Spectrum>& spectra() const { return spectra_; }

  // Draws `curve`, a model spectrum, over the spectra in a series of its own, or removes
  // it (nothing). In a stack it lies on the first spectrum; with no spectra the axis
  // follows it. A zoomed range is kept as setSpectra keeps it.
  void setModelCurve(std::optional<Spectrum> curve);
  // Returns the series of the model curve, or null when none is drawn.
  QLineSeries* modelSeries() const { return modelSeries_; }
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
  void rebuildSeries();
  void updateTicks();
  // Gives an axis the tick interval and label format of the range min to max.
  static void setTicks(QValueAxis* axis, double min, double max);
  void chooseAxis(const std::vector<Spectrum>& spectra);

  PlotSettings settings_;
  std::vector<Spectrum> spectra_;
  FrequencyAxis axis_;
  PlotRange full_;
  std::vector<QLineSeries*> series_;
  std::optional<Spectrum> modelCurve_;  // as given, in its own unit
  QLineSeries* modelSeries_ = nullptr;
  bool settingRange_ = false;
  QValueAxis* xAxis_;
  QValueAxis* yAxis_;
};

}  // namespace vorlamm
