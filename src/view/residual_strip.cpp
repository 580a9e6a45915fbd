/*
 * Draws the residuals of a fit as a strip that lines up with another chart. showResiduals() fills
 * and shows it, and clear() empties and hides it. After follow(), the frequency range and
 * direction come from the other chart's axis, and alignPlotArea() adjusts the strip's side margins
 * whenever either plot area changes.
 */
#include "view/residual_strip.h"

#include <QLegend>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace vorlamm {

namespace {

// Room above and below the plot area (its axis carries no labels), in pixels.
constexpr int kTopRoom = 6;
constexpr int kBottomRoom = 4;

}  // namespace

ResidualStrip::ResidualStrip(QWidget* parent)
    : QChartView(new QChart, parent),  // a view made without a chart would leave its own behind
      chart_(chart()),
      xAxis_(new QValueAxis(chart_)),
      yAxis_(new QValueAxis(chart_)),
      residuals_(new QLineSeries(chart_)),
      zero_(new QLineSeries(chart_)) {
  setObjectName(QStringLiteral("residualStrip"));
  setAccessibleName(tr("Residuals"));
  setToolTip(tr("Measured minus fitted of the last fit, on the frequency axis of the chart above"));
  setRenderHint(QPainter::Antialiasing);
  setMinimumHeight(90);
  chart_->legend()->hide();
  chart_->setMargins(QMargins(0, kTopRoom, 0, kBottomRoom));
  chart_->setBackgroundRoundness(0);
  xAxis_->setReverse(true);
  xAxis_->setLabelsVisible(false);  // the chart above labels the same axis
  yAxis_->setTitleText(tr("residual"));
  yAxis_->setTickCount(3);
  chart_->addAxis(xAxis_, Qt::AlignBottom);
  chart_->addAxis(yAxis_, Qt::AlignLeft);
  QPen zeroPen(Qt::gray);
  zeroPen.setStyle(Qt::DashLine);
  zero_->setPen(zeroPen);
  QPen residualPen(QColor(QStringLiteral("#bf593e")));
  residualPen.setWidthF(1.5);
  residuals_->setPen(residualPen);
  // The zero line is added first so that the residuals are drawn over it. A series has to be in
  // the chart, as the axes already are, before it can be attached to them.
  for (QLineSeries* series : {zero_, residuals_}) {
    chart_->addSeries(series);
    series->attachAxis(xAxis_);
    series->attachAxis(yAxis_);
  }
  connect(chart_, &QChart::plotAreaChanged, this, &ResidualStrip::alignPlotArea);
  hide();
}

void ResidualStrip::showResiduals(const QString& name, const std::vector<double>& x,
                                  const std::vector<double>& residuals) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(x.size()));
  double largest = 0;
  for (std::size_t i = 0; i < x.size() && i < residuals.size(); ++i) {
    points.append(QPointF(x[i], residuals[i]));
    // A value that is not finite is left out of the scale, which it would otherwise spoil for all
    // the others.
    if (std::isfinite(residuals[i])) largest = std::max(largest, std::fabs(residuals[i]));
  }
  residuals_->setName(tr("residuals of %1").arg(name));
  residuals_->replace(points);
  // Symmetric about zero with a tenth to spare: a largest residual of 0.2 gives -0.22 to 0.22. If
  // all are 0, the range is -1 to 1, as one without height could not be drawn.
  const double half = largest > 0 ? 1.1 * largest : 1;
  yAxis_->setRange(-half, half);
  // Only a strip that follows no chart takes its range from the points.
  if (!followed_ && !x.empty()) {
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    takeRange(*low, *high);
  }
  // Must come before the alignment, which does nothing while the strip is hidden.
  show();
  alignPlotArea();
}

void ResidualStrip::clear() {
  residuals_->clear();
  hide();
}

// Copies the present direction, range and plot area as well as connecting to their changes, since
// the signals report only later ones.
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
  // The zero line is two points at the ends of the range, so it has to be replaced with each new
  // range.
  zero_->replace({QPointF(min, 0), QPointF(max, 0)});
}

void ResidualStrip::alignPlotArea() {
  if (!followed_ || !followedArea_.isValid() || !isVisible()) return;
  // Margins widen the strip's own layout until its plot area lies under the main one; its
  // axis labels keep their width, so one adjustment settles it.
  const QRectF own = chart_->plotArea();
  QMargins margins = chart_->margins();
  // With no margin yet, an own left edge at 45 and a followed one at 60 give a margin of 15. The
  // right side is measured the other way round, and neither goes below 0.
  const int left =
      std::max(0, margins.left() + static_cast<int>(std::lround(followedArea_.left() - own.left())));
  const int right =
      std::max(0, margins.right() + static_cast<int>(std::lround(own.right() - followedArea_.right())));
  // New margins move the plot area, whose signal calls this method again; stopping when nothing
  // changes ends that circle.
  if (left == margins.left() && right == margins.right()) return;
  margins.setLeft(left);
  margins.setRight(right);
  chart_->setMargins(margins);
}

}  // namespace vorlamm
