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
    QObject::connect(axis, &QValueAxis::rangeChanged, this, [this] {
      if (!settingRange_) updateTicks();
    });
  }
  xAxis_->setTitleText(axisTitle(axis_.unit));
  rebuildSeries();
  showAll();
}

std::vector<std::string> SpectrumChart::setSpectra(std::vector<Spectrum> spectra) {
  const bool followData = visibleRange() == full_;
  const PlotRange kept = visibleRange();

  std::vector<std::string> problems;
  chooseAxis(spectra);
  spectra_.clear();
  for (Spectrum& spectrum : spectra) {
    std::optional<std::vector<double>> x = frequenciesIn(spectrum, axis_.unit, settings_.mhz);
    if (!x) {
      problems.push_back(
          spectrum.name +
          ": its frequencies are in ppm and the spectrometer frequency is unknown (give --mhz)");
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

void SpectrumChart::setModelCurve(std::optional<Spectrum> curve) {
  const bool followData = visibleRange() == full_;
  const PlotRange kept = visibleRange();
  modelCurve_ = std::move(curve);
  if (spectra_.empty()) {
    chooseAxis(spectra_);
    xAxis_->setTitleText(axisTitle(axis_.unit));
  }
  rebuildSeries();
  if (followData) {
    showAll();
  } else {
    setVisibleRange(kept);
  }
}

void SpectrumChart::chooseAxis(const std::vector<Spectrum>& spectra) {
  // Without spectra a model curve decides the unit, so that it is drawn in ppm.
  if (spectra.empty() && modelCurve_) {
    axis_ = chooseFrequencyAxis({*modelCurve_}, settings_.mhz);
  } else {
    axis_ = chooseFrequencyAxis(spectra, settings_.mhz);
  }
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
    for (QLineSeries* series : series_) {
      removeSeries(series);
      delete series;
    }
    series_.clear();
    // Series are drawn in the order they were added: the model's comes again after these.
    if (modelSeries_ != nullptr) {
      removeSeries(modelSeries_);
      delete modelSeries_;
      modelSeries_ = nullptr;
    }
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

  // The model curve is drawn last, on top, offset as the first spectrum is.
  std::optional<std::vector<double>> modelX;
  if (modelCurve_) modelX = frequenciesIn(*modelCurve_, axis_.unit, axis_.mhz ? axis_.mhz : settings_.mhz);
  if (modelX) {
    if (modelSeries_ == nullptr) {
      modelSeries_ = new QLineSeries(this);
      QPen pen(Qt::black);
      pen.setWidthF(1.5);
      modelSeries_->setPen(pen);
      addSeries(modelSeries_);
      modelSeries_->attachAxis(xAxis_);
      modelSeries_->attachAxis(yAxis_);
    }
    const double offset =
        settings_.stack && !spectra_.empty() ? static_cast<double>(spectra_.size() - 1) * step : 0;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(modelX->size()));
    for (std::size_t p = 0; p < modelX->size() && p < modelCurve_->y.size(); ++p) {
      const double x = (*modelX)[p], y = modelCurve_->y[p] + offset;
      points.append(QPointF(x, y));
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    modelSeries_->setName(QString::fromStdString(modelCurve_->name));
    modelSeries_->replace(points);
  } else if (modelSeries_ != nullptr) {
    removeSeries(modelSeries_);
    delete modelSeries_;
    modelSeries_ = nullptr;
  }

  if (xMin > xMax) {  // no points at all
    xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  }
  if (xMin == xMax) xMin -= 0.5, xMax += 0.5;
  if (yMin == yMax) yMin -= 0.5, yMax += 0.5;
  const double margin = 0.05 * (yMax - yMin);
  full_ = {xMin, xMax, yMin - margin, yMax + margin};
}

PlotRange SpectrumChart::visibleRange() const {
  return {xAxis_->min(), xAxis_->max(), yAxis_->min(), yAxis_->max()};
}

void SpectrumChart::setVisibleRange(const PlotRange& range) {
  // An axis lays out its ticks whenever its range or interval changes: a wider interval
  // goes before the range, or a range far wider than the old one (a model curve thousands
  // of times taller than the empty chart) is laid out with thousands of the old ticks; a
  // narrower one follows the range (rangeChanged).
  const auto widen = [](QValueAxis* axis, double min, double max) {
    if (niceStep((max - min) / 8) > axis->tickInterval()) setTicks(axis, min, max);
  };
  settingRange_ = true;  // the x axis's rangeChanged must not narrow the y ticks again
  widen(xAxis_, range.xMin, range.xMax);
  widen(yAxis_, range.yMin, range.yMax);
  xAxis_->setRange(range.xMin, range.xMax);
  yAxis_->setRange(range.yMin, range.yMax);
  settingRange_ = false;
  updateTicks();
}

void SpectrumChart::zoomFrequency(double centre, double factor) {
  PlotRange range = visibleRange();
  range.xMin = centre - (centre - range.xMin) * factor;
  range.xMax = centre + (range.xMax - centre) * factor;
  if (range.xMax > range.xMin) setVisibleRange(range);
}

void SpectrumChart::updateTicks() {
  for (QValueAxis* axis : {xAxis_, yAxis_}) setTicks(axis, axis->min(), axis->max());
}

void SpectrumChart::setTicks(QValueAxis* axis, double min, double max) {
  const double step = niceStep((max - min) / 8);
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 12);
  axis->setTickInterval(step);
  axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

}  // namespace vorlamm
