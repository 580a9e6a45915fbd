#pragma once
// The chart on screen: a rubber band and the wheel zoom, a double click shows all, and
// the position under the cursor is reported in ppm and Hz.

#include <QChartView>
#include <QString>
#include <functional>
#include <optional>

#include "plot/spectrum_chart.h"

namespace vorlamm {

class SpectrumView : public QChartView {
  Q_OBJECT

 public:
  // Shows `chart`, which the view takes over.
  explicit SpectrumView(SpectrumChart* chart, QWidget* parent = nullptr);

  SpectrumChart* spectrumChart() const { return chart_; }

  // Gives the spectrometer frequency in MHz the readout takes when the chart's axis knows
  // none (nothing when none is known either), so that the position reads in both units.
  void setFallbackMhz(std::function<std::optional<double>()> mhz) { fallbackMhz_ = std::move(mhz); }

  // Returns the readout of an axis value, e.g. "3.2150 ppm   1286.00 Hz".
  static QString readoutText(const FrequencyAxis& axis, double value);

 signals:
  // The cursor moved over the plot (the readout) or left it (an empty text).
  void cursorMoved(const QString& readout);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  SpectrumChart* chart_;
  std::function<std::optional<double>()> fallbackMhz_;
};

}  // namespace vorlamm
