#include "plot/spectrum_chart.h"

#include <QLegend>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlamm {

namespace {

// Returns 1, 2 or 5 times a power of ten, near `raw`: the steps people read easily.
double niceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  const double multiple = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
  return multiple * power;
}

// Ten clearly different colours, so that a stack of up to ten spectra repeats none.
QColor seriesColor(std::size_t index) {
  static const char* const kColors[] = {"#209fdf", "#99ca53", "#f6a625", "#6d5fd5", "#bf593e",
                                        "#d62728", "#17becf", "#e377c2", "#2ca02c", "#1f3a93"};
  return QColor(QString::fromLatin1(kColors[index % std::size(kColors)]));
}

QString axisTitle(FrequencyUnit unit) {
  return unit == FrequencyUnit::Ppm ? QStringLiteral("δ / ppm") : QStringLiteral("ν / Hz");
}

}  // namespace

SpectrumChart::SpectrumChart(const PlotSettings& settings)
    : settings_(settings), xAxis_(new QValueAxis(this)), yAxis_(new QValueAxis(this)) {
  xAxis_->setReverse(true);  // spectroscopists draw high frequencies on the left
  xAxis_->setTickType(QValueAxis::TicksDynamic);
  xAxis_->setTickAnchor(0);
  yAxis_->setTickType(QValueAxis::TicksDynamic);
  yAxis_->setTickAnchor(0);
  yAxis_->setTitleText(QStringLiteral("intensity"));
  addAxis(xAxis_, Qt::AlignBottom);
  addAxis(yAxis_, Qt::AlignLeft);
  // A stack lists its names beside it, top to bottom as the spectra lie.
  legend()->setAlignment(settings.stack ? Qt::AlignRight : Qt::AlignTop);
  // Ticks follow every change of range, also the rubber band's.
  for (QValueAxis* axis : {xAxis_, yAxis_}) {
    QObject::connect(axis, &QValueAxis::rangeChanged, this, [this] { updateTicks(); });
  }
  xAxis_->setTitleText(axisTitle(axis_.unit));
  rebuildSeries();
  showAll();
}

std::vector<std::string> SpectrumChart::setSpectra(std::vector<Spectrum> spectra) {
  const bool followData = visibleRange() == full_;
  const PlotRange kept = visibleRange();

  std::vector<std::string> problems;
  axis_ = chooseFrequencyAxis(spectra, settings_.mhz);
  spectra_.clear();
  for (Spectrum& spectrum : spectra) {
    std::optional<std::vector<double>> x = frequenciesIn(spectrum, axis_.unit, settings_.mhz);
    if (!x) {
      problems.push_back(spectrum.name + ": its frequencies are in ppm and the spectrometer frequency is unknown (give --mhz)");
      continue;
    }
    spectrum.x = std::move(*x);
    spectrum.unit = axis_.unit;
    spectra_.push_back(std::move(spectrum));
  }
  xAxis_->setTitleText(axisTitle(axis_.unit));
  rebuildSeries();
  if (followData) {
    showAll();
  } else {
    setVisibleRange(kept);
  }
  return problems;
}

void SpectrumChart::rebuildSeries() {
  // The stack's step is a little more than the tallest spectrum, so no two overlap.
  double tallest = 0;
  for (const Spectrum& spectrum : spectra_) {
    const auto [low, high] = std::minmax_element(spectrum.y.begin(), spectrum.y.end());
    if (low != spectrum.y.end()) tallest = std::max(tallest, *high - *low);
  }
  const double step = tallest > 0 ? 1.1 * tallest : 1;

  // The same series are refilled when the files are the same, so colours stay put.
  bool sameFiles = series_.size() == spectra_.size();
  for (std::size_t i = 0; sameFiles && i < spectra_.size(); ++i) {
    sameFiles = series_[i]->name() == QString::fromStdString(spectra_[i].name);
  }
  if (!sameFiles) {
    removeAllSeries();
    series_.clear();
    for (const Spectrum& spectrum : spectra_) {
      auto* series = new QLineSeries(this);
      series->setName(QString::fromStdString(spectrum.name));
      QPen pen(seriesColor(series_.size()));
      pen.setWidthF(2);
      series->setPen(pen);
      addSeries(series);
      series->attachAxis(xAxis_);
      series->attachAxis(yAxis_);
      series_.push_back(series);
    }
  }

  double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
  for (std::size_t i = 0; i < spectra_.size(); ++i) {
    const Spectrum& spectrum = spectra_[i];
    const double offset = settings_.stack ? static_cast<double>(spectra_.size() - 1 - i) * step : 0;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(spectrum.x.size()));
    for (std::size_t p = 0; p < spectrum.x.size(); ++p) {
      const double y = spectrum.y[p] + offset;
      points.append(QPointF(spectrum.x[p], y));
      xMin = std::min(xMin, spectrum.x[p]);
      xMax = std::max(xMax, spectrum.x[p]);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    series_[i]->replace(points);
  }

  if (xMin > xMax) {  // no points at all
    xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  }
  if (xMin == xMax) xMin -= 0.5, xMax += 0.5;
  if (yMin == yMax) yMin -= 0.5, yMax += 0.5;
  const double margin = 0.05 * (yMax - yMin);
  full_ = {xMin, xMax, yMin - margin, yMax + margin};
}

PlotRange SpectrumChart::visibleRange() const { return {xAxis_->min(), xAxis_->max(), yAxis_->min(), yAxis_->max()}; }

void SpectrumChart::setVisibleRange(const PlotRange& range) {
  xAxis_->setRange(range.xMin, range.xMax);
  yAxis_->setRange(range.yMin, range.yMax);
}

void SpectrumChart::zoomFrequency(double centre, double factor) {
  PlotRange range = visibleRange();
  range.xMin = centre - (centre - range.xMin) * factor;
  range.xMax = centre + (range.xMax - centre) * factor;
  if (range.xMax > range.xMin) setVisibleRange(range);
}

void SpectrumChart::updateTicks() {
  for (QValueAxis* axis : {xAxis_, yAxis_}) {
    const double step = niceStep((axis->max() - axis->min()) / 8);
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 12);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
  }
}

}  // namespace vorlamm
