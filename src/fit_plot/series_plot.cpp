#include "fit_plot/series_plot.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QCoreApplication>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

#include "fit/eyring_line.h"
#include "files/number_text.h"
#include "fit_plot/series_chart.h"
#include "plot/picture_export.h"

namespace vorlamm {

namespace {

const QColor kMeasuredColor(QStringLiteral("#9a9a9a"));
const QColor kFittedColor(QStringLiteral("#d62728"));
const QColor kPointColor(QStringLiteral("#1f3a93"));
const QColor kLineColor(QStringLiteral("#d62728"));

// Runs `draw` inside a Qt application, one of its own when the program has none.
void withApplication(const std::function<void()>& draw) { withDrawingApplication("vorlamm-fit", draw); }

// Lays the chart out at the picture's size and writes it as PNG or SVG by the path's extension.
void writeChart(QChart* chart, const std::function<void(QChart&)>& decorate, const std::string& path) {
  QGraphicsScene scene;
  scene.addItem(chart);  // the scene owns the chart from here on
  const QString file = QString::fromStdString(path);
  const std::optional<PictureFormat> format = pictureFormatOf(path);
  if (!format) throw PictureError(path + ": a picture's name must end in .png or .svg");
  const QSize size(kDefaultPictureSize.width, kDefaultPictureSize.height);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  chart->setGeometry(area);
  scene.setSceneRect(area);
  // The chart places its axes and plot area when its posted layout request is handled.
  QCoreApplication::sendPostedEvents();
  decorate(*chart);
  if (*format == PictureFormat::Png) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      scene.render(&painter, area, area);
    }
    if (!image.save(file, "PNG")) throw PictureError(path + ": the picture cannot be written");
  } else {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    QPainter painter;
    if (!painter.begin(&svg)) throw PictureError(path + ": the picture cannot be written");
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
    painter.end();
  }
}

QLineSeries* lineSeries(const QString& name, const QColor& color, double width) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(color);
  pen.setWidthF(width);
  series->setPen(pen);
  return series;
}

// Adds a series on both axes; `inLegend` false hides its legend entry.
void addSeries(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y, bool inLegend) {
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
  if (!inLegend) {
    for (QLegendMarker* marker : chart.legend()->markers(series)) marker->setVisible(false);
  }
}

QValueAxis* valueAxis(const QString& title) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setLabelFormat(QStringLiteral("%.4g"));
  return axis;
}

// Returns 1, 2 or 5 times a power of ten near `raw`: steps people read easily.
double niceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  return (fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10) * power;
}

// Shows [low, high] with ticks at round values, about `ticks` of them.
void setNiceRange(QValueAxis* axis, double low, double high, int ticks) {
  axis->setRange(low, high);
  const double step = niceStep((high - low) / ticks);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(std::ceil(low / step) * step);
  axis->setTickInterval(step);
}

std::string rateText(double k) { return significantText(k, 4); }

// The fits picture: the spectra stacked from the lowest temperature at the bottom.
void writeFitsPicture(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                      const SeriesFitResult& fit, double Larmour) {
  std::vector<std::size_t> order(spectra.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return spectra[a].temperature < spectra[b].temperature;
  });
  const bool ppm = Larmour > 0;
  const auto axisValue = [&](double hz) { return ppm ? hz / Larmour : hz; };

  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Series fit: measured and fitted spectra"));
  QValueAxis* x = valueAxis(ppm ? QStringLiteral("δ / ppm") : QStringLiteral("ν / Hz"));
  x->setReverse(true);  // high frequencies on the left
  // Each spectrum has its own scale: the intensity axis would say nothing.
  QValueAxis* y = valueAxis(QString());
  y->setVisible(false);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  chart->legend()->setAlignment(Qt::AlignTop);

  double low = std::numeric_limits<double>::infinity(), high = -low;
  struct Label {
    double x, y;
    QString text;
  };
  std::vector<Label> labels;
  constexpr double kStep = 1.15;  // each spectrum is scaled to height 1
  for (std::size_t level = 0; level < order.size(); ++level) {
    const std::size_t i = order[level];
    const SeriesSpectrum& s = spectra[i];
    const auto [minIt, maxIt] = std::minmax_element(s.values.begin(), s.values.end());
    const double bottom = *minIt;
    const double height = *maxIt > *minIt ? *maxIt - *minIt : 1.0;
    const double offset = kStep * static_cast<double>(level);
    QLineSeries* measured = lineSeries(QStringLiteral("measured"), kMeasuredColor, 2.2);
    QLineSeries* fitted = lineSeries(QStringLiteral("fitted"), kFittedColor, 1.0);
    for (std::size_t p = 0; p < s.values.size(); ++p) {
      const double v = axisValue(s.frequencies[p]);
      low = std::min(low, v);
      high = std::max(high, v);
      measured->append(v, (s.values[p] - bottom) / height + offset);
      fitted->append(v, (fit.spectra[i].fitted[p] - bottom) / height + offset);
    }
    addSeries(*chart, measured, x, y, level == 0);
    addSeries(*chart, fitted, x, y, level == 0);
    labels.push_back({0, offset + 0.45,
                      QString::fromStdString(significantText(s.temperature, 5) +
                                             " K, k = " + rateText(fit.spectra[i].rate.value) + " s⁻¹")});
  }
  if (!(high > low)) {
    low -= 1;
    high += 1;
  }
  setNiceRange(x, low, high, 8);
  y->setRange(-0.1, kStep * static_cast<double>(order.size()) - 0.05);

  writeChart(
      chart,
      [&](QChart& c) {
        // Each label sits at the left of the plot area, above its spectrum's baseline.
        const QRectF plot = c.plotArea();
        QFont font = c.font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        for (const Label& label : labels) {
          const QPointF at = c.mapToPosition(QPointF(high, label.y));
          auto* item = new QGraphicsSimpleTextItem(label.text, &c);
          item->setFont(font);
          item->setPos(plot.left() + 6, at.y() - item->boundingRect().height());
        }
      },
      path);
}

// The points of an Eyring picture: T, k and the error of k when known.
struct RatePoint {
  double T, k;
  std::optional<double> kError;
};

// The Eyring chart: ln(k/T) against 1000/T with error bars, the line and its band. The
// caller owns it.
QChart* eyringChart(const std::vector<RatePoint>& points, const EyringLine& line, const QString& title,
                    const QString& pointsName, const QString& lineName) {
  auto* chart = new QChart;
  chart->setTitle(title);
  QValueAxis* x = valueAxis(QStringLiteral("1000 K / T"));
  QValueAxis* y = valueAxis(QStringLiteral("ln(k/T), k in s⁻¹, T in K"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  chart->legend()->setAlignment(Qt::AlignTop);

  double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow;
  double yLow = xLow, yHigh = -xLow;
  for (const RatePoint& p : points) {
    xLow = std::min(xLow, 1000 / p.T);
    xHigh = std::max(xHigh, 1000 / p.T);
  }
  const double margin = std::max(0.05 * (xHigh - xLow), 1e-3);
  xLow -= margin;
  xHigh += margin;

  // The band first, so that the line and the points lie on top of it.
  constexpr int kSamples = 60;
  if (line.variance) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (int s = 0; s <= kSamples; ++s) {
      const double u = xLow + (xHigh - xLow) * s / kSamples;
      const double centre = line.at(u / 1000);
      const double half = line.halfBandAt(u / 1000).value_or(0);
      upper->append(u, centre + half);
      lower->append(u, centre - half);
      yLow = std::min(yLow, centre - half);
      yHigh = std::max(yHigh, centre + half);
    }
    auto* band = new QAreaSeries(upper, lower);
    // The area series does not own its bounding lines; they go with it.
    upper->setParent(band);
    lower->setParent(band);
    band->setName(QStringLiteral("95 % band"));
    QColor fill = kLineColor;
    fill.setAlpha(50);
    band->setBrush(fill);
    band->setPen(QPen(Qt::NoPen));
    addSeries(*chart, band, x, y, true);
  }
  QLineSeries* fitted = lineSeries(lineName, kLineColor, 1.8);
  for (int s = 0; s <= kSamples; ++s) {
    const double u = xLow + (xHigh - xLow) * s / kSamples;
    fitted->append(u, line.at(u / 1000));
    yLow = std::min(yLow, line.at(u / 1000));
    yHigh = std::max(yHigh, line.at(u / 1000));
  }
  addSeries(*chart, fitted, x, y, true);

  auto* dots = new QScatterSeries;
  dots->setName(pointsName);
  dots->setColor(kPointColor);
  dots->setBorderColor(kPointColor);
  dots->setMarkerSize(9);
  for (const RatePoint& p : points) {
    const double u = 1000 / p.T;
    const double v = std::log(p.k / p.T);
    dots->append(u, v);
    yLow = std::min(yLow, v);
    yHigh = std::max(yHigh, v);
    if (!p.kError) continue;
    // The bar spans ln((k - s)/T) to ln((k + s)/T); a lower end at or below zero rate is
    // drawn down to the bottom of the picture.
    const double top = std::log((p.k + *p.kError) / p.T);
    const bool bottomShown = p.k > *p.kError;
    const double bottom = bottomShown ? std::log((p.k - *p.kError) / p.T) : v - 10;
    QLineSeries* bar = lineSeries(QString(), kPointColor, 1.2);
    bar->append(u, bottom);
    bar->append(u, top);
    // The plot area clips bars longer than the picture shows.
    addSeries(*chart, bar, x, y, false);
  }
  addSeries(*chart, dots, x, y, true);
  const double yMargin = std::max(0.08 * (yHigh - yLow), 1e-3);
  setNiceRange(x, xLow, xHigh, 8);
  setNiceRange(y, yLow - yMargin, yHigh + yMargin, 8);
  return chart;
}

QString activationTitle(const FittedValue& dH, const FittedValue& dS) {
  const auto text = [](const FittedValue& v) {
    return significantText(v.value, 5) + (v.error ? " ± " + significantText(*v.error, 2) : "");
  };
  return QString::fromStdString("ΔH‡ = " + text(dH) + " kJ/mol,  ΔS‡ = " + text(dS) + " J/(mol K)");
}

}  // namespace

QChart* seriesEyringChart(const std::vector<SeriesSpectrum>& spectra, const SeriesFitResult& fit) {
  // Rates that ended on a limit of the rate fit say nothing about the rate; they are left out.
  std::vector<RatePoint> points;
  int atLimit = 0;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (fit.spectra[i].single.rateAtLimit) {
      ++atLimit;
      continue;
    }
    points.push_back(
        {spectra[i].temperature, fit.spectra[i].single.rate.value, fit.spectra[i].single.rate.error});
  }
  QString pointsName = QStringLiteral("one-at-a-time rates");
  if (atLimit > 0) pointsName += QStringLiteral(" (%1 at a limit of the rate fit left out)").arg(atLimit);
  return eyringChart(points, eyringLineOf(fit),
                     QStringLiteral("Eyring plot, series fit: ") + activationTitle(fit.dH, fit.dS),
                     pointsName, QStringLiteral("global fit"));
}

void writeSeriesFitsPicture(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                            const SeriesFitResult& fit, double Larmour) {
  withApplication([&] { writeFitsPicture(path, spectra, fit, Larmour); });
}

void writeSeriesEyringPicture(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                              const SeriesFitResult& fit) {
  withApplication([&] {
    writeChart(
        seriesEyringChart(spectra, fit), [](QChart&) {}, path);
  });
}

void writeSeriesPictures(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                         const SeriesFitResult& fit, double Larmour) {
  const std::string extension = svg ? ".svg" : ".png";
  // One application for both pictures.
  withApplication([&] {
    writeSeriesFitsPicture(prefix + "-fits" + extension, spectra, fit, Larmour);
    writeSeriesEyringPicture(prefix + "-eyring" + extension, spectra, fit);
  });
}

void writeEyringPicture(const std::string& path, std::span<const EyringPoint> points,
                        const EyringResult& result) {
  std::vector<RatePoint> rates;
  for (const EyringPoint& p : points) rates.push_back({p.T, p.k, p.kError});
  withApplication([&] {
    writeChart(
        eyringChart(rates, eyringLineOf(result),
                    QStringLiteral("Eyring plot: ") + activationTitle(result.dH, result.dS),
                    QStringLiteral("rates"), QStringLiteral("fitted line")),
        [](QChart&) {}, path);
  });
}

}  // namespace vorlamm
