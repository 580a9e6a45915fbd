#include "plot/spectrum_chart.h"

#include <QLegend>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/curve_decimation.h"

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

// Twenty clearly different colours, so that a study of up to twenty spectra repeats none;
// the first ten are strong enough for a stack.
QColor seriesColor(std::size_t index) {
  static const char* const kColors[] = {"#209fdf", "#99ca53", "#f6a625", "#6d5fd5", "#bf593e",
                                        "#d62728", "#17becf", "#e377c2", "#2ca02c", "#1f3a93",
                                        "#8c564b", "#7f7f7f", "#bcbd22", "#ff9896", "#9edae5",
                                        "#c5b0d5", "#393b79", "#637939", "#843c39", "#ffbb78"};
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
  // Ticks and the points drawn follow every change of range, also the rubber band's.
  for (QValueAxis* axis : {xAxis_, yAxis_}) {
    QObject::connect(axis, &QValueAxis::rangeChanged, this, [this] {
      if (settingRange_) return;
      updateTicks();
      drawLines();
    });
  }
  QObject::connect(this, &QChart::plotAreaChanged, this, [this] { drawLines(); });
  xAxis_->setTitleText(axisTitle(axis_.unit));
  rebuildSeries();
  showAll();
}

std::vector<std::string> SpectrumChart::setSpectra(std::vector<Spectrum> spectra, std::vector<std::size_t> colours) {
  const bool followData = visibleRange() == full_;
  const PlotRange kept = visibleRange();

  std::vector<std::string> problems;
  chooseAxis(spectra);
  spectra_.clear();
  colourNumbers_.clear();
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    Spectrum& spectrum = spectra[i];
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
    colourNumbers_.push_back(i < colours.size() ? colours[i] : spectra_.size() - 1);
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
  rebuildModelLine();
  if (followData) {
    showAll();
  } else {
    setVisibleRange(kept);
  }
}

QColor SpectrumChart::colourOf(std::size_t number) { return seriesColor(number); }

std::size_t SpectrumChart::colourNumber(std::size_t index) const {
  return index < colourNumbers_.size() ? colourNumbers_[index] : index;
}

void SpectrumChart::setModelSpectrum(std::size_t index) {
  if (index == modelSpectrum_) return;
  modelSpectrum_ = index;
  if (!settings_.stack) return;
  const PlotRange kept = visibleRange();
  const bool followData = kept == full_;
  rebuildSeries();
  if (followData) {
    showAll();
  } else {
    setVisibleRange(kept);
  }
}

void SpectrumChart::setStacked(bool stack) {
  if (stack == settings_.stack) return;
  settings_.stack = stack;
  legend()->setAlignment(stack ? Qt::AlignRight : Qt::AlignTop);
  rebuildSeries();
  showAll();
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
  bool sameFiles = lines_.size() == spectra_.size();
  for (std::size_t i = 0; sameFiles && i < spectra_.size(); ++i) {
    sameFiles = lines_[i].series->name() == QString::fromStdString(spectra_[i].name) &&
                lines_[i].series->pen().color() == colourOf(colourNumber(i));
  }
  if (!sameFiles) {
    for (DrawnLine& line : lines_) {
      removeSeries(line.series);
      delete line.series;
    }
    lines_.clear();
    // Series are drawn in the order they were added: the model's comes again after these.
    if (modelLine_) {
      removeSeries(modelLine_->series);
      delete modelLine_->series;
      modelLine_.reset();
    }
    for (const Spectrum& spectrum : spectra_) {
      auto* series = new QLineSeries(this);
      series->setName(QString::fromStdString(spectrum.name));
      QPen pen(colourOf(colourNumber(lines_.size())));
      pen.setWidthF(2);
      series->setPen(pen);
      addSeries(series);
      series->attachAxis(xAxis_);
      series->attachAxis(yAxis_);
      lines_.push_back({series, {}, {}, {}});
    }
  }

  spectraBounds_ = {};
  for (std::size_t i = 0; i < spectra_.size(); ++i) {
    const Spectrum& spectrum = spectra_[i];
    const double offset = settings_.stack ? static_cast<double>(spectra_.size() - 1 - i) * step : 0;
    DrawnLine& line = lines_[i];
    line.x = spectrum.x;
    line.y.resize(spectrum.y.size());
    for (std::size_t p = 0; p < spectrum.y.size(); ++p) line.y[p] = spectrum.y[p] + offset;
    line.drawnFor.reset();
    spectraBounds_.add(line.x, line.y);
  }
  const std::size_t under = std::min(modelSpectrum_, spectra_.empty() ? 0 : spectra_.size() - 1);
  modelOffset_ = settings_.stack && !spectra_.empty() ? static_cast<double>(spectra_.size() - 1 - under) * step : 0;
  rebuildModelLine();
}

void SpectrumChart::rebuildModelLine() {
  // The model curve is drawn last, on top, offset as the first spectrum is.
  std::optional<std::vector<double>> modelX;
  if (modelCurve_) modelX = frequenciesIn(*modelCurve_, axis_.unit, axis_.mhz ? axis_.mhz : settings_.mhz);
  Bounds bounds = spectraBounds_;
  if (modelX) {
    if (!modelLine_) {
      auto* series = new QLineSeries(this);
      QPen pen(Qt::black);
      pen.setWidthF(1);
      series->setPen(pen);
      addSeries(series);
      series->attachAxis(xAxis_);
      series->attachAxis(yAxis_);
      modelLine_ = DrawnLine{series, {}, {}, {}};
    }
    const std::size_t n = std::min(modelX->size(), modelCurve_->y.size());
    modelLine_->x.assign(modelX->begin(), modelX->begin() + static_cast<std::ptrdiff_t>(n));
    modelLine_->y.resize(n);
    for (std::size_t p = 0; p < n; ++p) modelLine_->y[p] = modelCurve_->y[p] + modelOffset_;
    modelLine_->drawnFor.reset();
    modelLine_->series->setName(QString::fromStdString(modelCurve_->name));
    bounds.add(modelLine_->x, modelLine_->y);
  } else if (modelLine_) {
    removeSeries(modelLine_->series);
    delete modelLine_->series;
    modelLine_.reset();
  }

  double xMin = bounds.xMin, xMax = bounds.xMax, yMin = bounds.yMin, yMax = bounds.yMax;
  if (xMin > xMax) {  // no points at all
    xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  }
  if (xMin == xMax) xMin -= 0.5, xMax += 0.5;
  if (yMin == yMax) yMin -= 0.5, yMax += 0.5;
  const double margin = 0.05 * (yMax - yMin);
  full_ = {xMin, xMax, yMin - margin, yMax + margin};
}

void SpectrumChart::Bounds::add(const std::vector<double>& x, const std::vector<double>& y) {
  for (std::size_t p = 0; p < x.size() && p < y.size(); ++p) {
    xMin = std::min(xMin, x[p]);
    xMax = std::max(xMax, x[p]);
    yMin = std::min(yMin, y[p]);
    yMax = std::max(yMax, y[p]);
  }
}

void SpectrumChart::drawLines() {
  // Until the chart is laid out, a width as large as a wide screen's.
  const int columns = plotArea().width() >= 1 ? static_cast<int>(std::ceil(plotArea().width())) : 2000;
  const DrawnFor wanted{xAxis_->min(), xAxis_->max(), columns};
  const auto draw = [&](DrawnLine& line) {
    // A line kept whole looks the same at every range: only a decimated one is redrawn.
    if (line.drawnFor && (*line.drawnFor == wanted ||
                          (line.drawnFor->whole && line.x.size() <= 4 * static_cast<std::size_t>(columns)))) {
      return;
    }
    const std::vector<std::size_t> kept = pointsToDraw(line.x, line.y, wanted.from, wanted.to, columns);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(kept.size()));
    for (std::size_t i : kept) points.append(QPointF(line.x[i], line.y[i]));
    line.series->replace(points);
    line.drawnFor = wanted;
    line.drawnFor->whole = kept.size() == line.x.size();
  };
  for (DrawnLine& line : lines_) draw(line);
  if (modelLine_) draw(*modelLine_);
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
  drawLines();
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
