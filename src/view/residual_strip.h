#pragma once
// A low chart under the spectra showing a fit's residuals, measured − fitted, on the same
// frequency axis: the range and direction follow the main chart's axis, and its plot area
// lies under the main chart's, so a point of the strip stands below its point of the
// spectrum. Hidden until it has residuals to show.

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QValueAxis>
#include <vector>

namespace vorlamm {

class ResidualStrip : public QChartView {
  Q_OBJECT

 public:
  explicit ResidualStrip(QWidget* parent = nullptr);

  // Shows the residuals of a fit of `name` at frequencies `x` (the main chart's unit).
  void showResiduals(const QString& name, const std::vector<double>& x, const std::vector<double>& residuals);
  // Forgets the residuals and hides the strip.
  void clear();
  // Keeps the strip's frequency axis in step with `axis` of `chart` from now on.
  void follow(QChart* chart, QValueAxis* axis);

  // Returns the series of the residuals drawn.
  QLineSeries* residualSeries() const { return residuals_; }
  // Returns the strip's frequency axis.
  QValueAxis* frequencyAxis() const { return xAxis_; }

 private:
  void takeRange(double min, double max);
  // Moves the plot area under the main chart's by the chart's margins.
  void alignPlotArea();

  QChart* chart_;
  QValueAxis* xAxis_;
  QValueAxis* yAxis_;
  QLineSeries* residuals_;
  QLineSeries* zero_;
  QPointer<QChart> followed_;
  QRectF followedArea_;
};

}  // namespace vorlamm
