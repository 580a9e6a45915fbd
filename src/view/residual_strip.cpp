#include "view/residual_strip.h"

#include <QLegend>
#include <QPen>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vorlamm {

namespace {

// Room below the plot area (its axis carries no labels) and above it, in pixels.
constexpr double kLabelRoom = 10;
constexpr double kTopRoom = 6;

}  // namespace

ResidualStrip::ResidualStrip(QWidget* parent)
    : QChartView(parent),
      chart_(new QChart),
      xAxis_(new QValueAxis(chart_)),
      yAxis_(new QValueAxis(chart_)),
      residuals_(new QLineSeries(chart_)),
      zero_(new QLineSeries(chart_)) {
  setObjectName(QStringLiteral("residualStrip"));
  setAccessibleName(QStringLiteral("Residuals"));
  setToolTip(
      QStringLiteral("Measured minus fitted of the last fit, on the frequency axis of the chart above"));
  setChart(chart_);
  setRenderHint(QPainter::Antialiasing);
  setMinimumHeight(90);
  chart_->legend()->hide();
  chart_->setMargins(QMargins(0, 0, 0, 0));
  chart_->setBackgroundRoundness(0);
  xAxis_->setReverse(true);
  xAxis_->setLabelsVisible(false);  // the chart above labels the same axis
  yAxis_->setTitleText(QStringLiteral("residual"));
  yAxis_->setTickCount(3);
  chart_->addAxis(xAxis_, Qt::AlignBottom);
  chart_->addAxis(yAxis_, Qt::AlignLeft);
  QPen zeroPen(Qt::gray);
  zeroPen.setStyle(Qt::DashLine);
  zero_->setPen(zeroPen);
  QPen residualPen(QColor(QStringLiteral("#bf593e")));
  residualPen.setWidthF(1.5);
  residuals_->setPen(residualPen);
  for (QLineSeries* series : {zero_, residuals_}) {
    chart_->addSeries(series);
    series->attachAxis(xAxis_);
    series->attachAxis(yAxis_);
  }
  hide();
}

void ResidualStrip::showResiduals(const QString& name, const std::vector<double>& x,
                                  const std::vector<double>& residuals) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(x.size()));
  double largest = 0;
  for (std::size_t i = 0; i < x.size() && i < residuals.size(); ++i) {
    points.append(QPointF(x[i], residuals[i]));
    if (std::isfinite(residuals[i])) largest = std::max(largest, std::fabs(residuals[i]));
  }
  residuals_->setName(QStringLiteral("residuals of %1").arg(name));
  residuals_->replace(points);
  const double half = largest > 0 ? 1.1 * largest : 1;
  yAxis_->setRange(-half, half);
  if (!followed_ && !x.empty()) {
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    takeRange(*low, *high);
  }
  show();
  alignPlotArea();
}

void ResidualStrip::clear() {
  residuals_->clear();
  hide();
}

void ResidualStrip::follow(QChart* chart, QValueAxis* axis) {
  followed_ = chart;
  xAxis_->setReverse(axis->isReverse());
  takeRange(axis->min(), axis->max());
  connect(axis, &QValueAxis::rangeChanged, this, &ResidualStrip::takeRange);
  connect(axis, &QValueAxis::reverseChanged, xAxis_, &QValueAxis::setReverse);
  connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    followedArea_ = area;
    alignPlotArea();
  });
  followedArea_ = chart->plotArea();
}

void ResidualStrip::takeRange(double min, double max) {
  xAxis_->setRange(min, max);
  zero_->replace({QPointF(min, 0), QPointF(max, 0)});
}

void ResidualStrip::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  alignPlotArea();
}

void ResidualStrip::alignPlotArea() {
  if (!followed_ || !followedArea_.isValid()) return;
  const double height = static_cast<double>(viewport()->height()) - kTopRoom - kLabelRoom;
  if (height <= 0) return;
  chart_->setPlotArea(QRectF(followedArea_.left(), kTopRoom, followedArea_.width(), height));
}

}  // namespace vorlamm
