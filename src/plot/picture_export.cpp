#include "plot/picture_export.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace vorlamm {

std::optional<PictureFormat> pictureFormatOf(const QString& path) {
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return PictureFormat::Png;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return PictureFormat::Svg;
  return std::nullopt;
}

std::vector<std::string> exportPicture(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
                                       std::optional<PlotRange> range, const QString& path, QSize size) {
  const std::optional<PictureFormat> format = pictureFormatOf(path);
  if (!format) throw PictureError(path.toStdString() + ": a picture's name must end in .png or .svg");
  if (size.width() < 1 || size.height() < 1) throw PictureError(path.toStdString() + ": the picture size is empty");

  // The scene owns the chart and lays it out at the picture's size.
  QGraphicsScene scene;
  auto* chart = new SpectrumChart(settings);
  scene.addItem(chart);
  std::vector<std::string> problems = chart->setSpectra(spectra);
  if (range) chart->setVisibleRange(*range);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  chart->setGeometry(area);
  scene.setSceneRect(area);
  // The chart lays out its axes, legend and plot area when the posted layout request is
  // handled, so that request is handled now.
  QCoreApplication::sendPostedEvents();

  if (*format == PictureFormat::Png) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      scene.render(&painter, area, area);
    }
    if (!image.save(path, "PNG")) throw PictureError(path.toStdString() + ": the picture cannot be written");
  } else {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(area);
    svg.setTitle(QStringLiteral("Spectra"));
    QPainter painter;
    if (!painter.begin(&svg)) throw PictureError(path.toStdString() + ": the picture cannot be written");
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
    painter.end();
  }
  return problems;
}

}  // namespace vorlamm
