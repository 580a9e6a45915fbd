/*
 * Turns mouse input on the chart into zooming and a text of the frequency under the cursor. The
 * wheel and move handlers map the position from the view to the scene, the chart and then its axis
 * values; readoutText writes the result in the units that can be given.
 */
#include "view/spectrum_view.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace vorlamm {

namespace {

// One wheel notch narrows the frequency range to this fraction.
constexpr double kZoomPerNotch = 0.8;

}  // namespace

SpectrumView::SpectrumView(SpectrumChart* chart, QWidget* parent) : QChartView(chart, parent), chart_(chart) {
  setRubberBand(QChartView::RectangleRubberBand);
  setRenderHint(QPainter::Antialiasing);
  // Without tracking, move events would arrive only while a button is held.
  setMouseTracking(true);
  // Dropped files go to the window.
  setAcceptDrops(false);
}

QString SpectrumView::readoutText(const FrequencyAxis& axis, double value) {
  const AxisReading reading = readAxis(axis, value);
  QStringList parts;
  if (reading.ppm) parts << tr("%1 ppm").arg(QString::number(*reading.ppm, 'f', 4));
  if (reading.hz) parts << tr("%1 Hz").arg(QString::number(*reading.hz, 'f', 2));
  return parts.join(QStringLiteral("   "));
}

void SpectrumView::wheelEvent(QWheelEvent* event) {
  // A delta of 240 makes two notches and narrows the range to 0.64 of its width; -120 widens it to
  // 1.25 times.
  const double notches =
      static_cast<double>(event->angleDelta().y()) / static_cast<int>(QWheelEvent::DefaultDeltasPerStep);
  if (notches == 0) return;
  const QPointF value = chart_->mapToValue(chart_->mapFromScene(mapToScene(event->position().toPoint())));
  chart_->zoomFrequency(value.x(), std::pow(kZoomPerNotch, notches));
  event->accept();
}

void SpectrumView::mouseDoubleClickEvent(QMouseEvent* event) {
  chart_->showAll();
  event->accept();
}

void SpectrumView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF chartPoint = chart_->mapFromScene(mapToScene(event->position().toPoint()));
  if (!chart_->series().isEmpty() && chart_->plotArea().contains(chartPoint)) {
    // A local copy, so the fallback frequency serves the readout without altering the chart's
    // axis.
    FrequencyAxis axis = chart_->frequencyAxis();
    if (!axis.mhz && fallbackMhz_) axis.mhz = fallbackMhz_();
    emit cursorMoved(readoutText(axis, chart_->mapToValue(chartPoint).x()));
  } else {
    emit cursorMoved(QString());
  }
  // The base class still needs the event to draw the rubber band.
  QChartView::mouseMoveEvent(event);
}

void SpectrumView::leaveEvent(QEvent* event) {
  emit cursorMoved(QString());
  QChartView::leaveEvent(event);
}

}  // namespace vorlamm
