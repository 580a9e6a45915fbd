/*
 * Lays a chart out in a scene of its own and paints it to a PNG image or an SVG file, as the
 * path's extension decides. Spectra that cannot be placed come back as messages, while a bad name,
 * an empty size or a failed write throws PictureError. The scene needs a running Qt application,
 * which withDrawingApplication supplies when there is none.
 */
#include "plot/picture_export.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QSvgGenerator>
#include <cstdio>

namespace vorlamm {

PictureScene::PictureScene(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
                           std::optional<PlotRange> range, QSize size)
    : chart_(new SpectrumChart(settings)), size_(size) {
  scene_.addItem(chart_);
  problems_ = chart_->setSpectra(spectra);
  if (range) chart_->setVisibleRange(*range);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  chart_->setGeometry(area);
  scene_.setSceneRect(area);
  // The chart places its axes, legend and plot area when its posted layout request is
  // handled; without a window nothing else would handle it.
  QCoreApplication::sendPostedEvents();
}

void PictureScene::render(QPainter& painter) {
  const QRectF area(QPointF(0, 0), QSizeF(size_));
  painter.setRenderHint(QPainter::Antialiasing);
  scene_.render(&painter, area, area);
}

std::vector<std::string> exportPicture(const std::vector<Spectrum>& spectra, const PlotSettings& settings,
                                       std::optional<PlotRange> range, const QString& path, QSize size) {
  const std::optional<PictureFormat> format = pictureFormatOf(path.toStdString());
  if (!format) throw PictureError(path.toStdString() + ": a picture's name must end in .png or .svg");
  if (size.width() < 1 || size.height() < 1)
    throw PictureError(path.toStdString() + ": the picture size is empty");

  PictureScene picture(spectra, settings, range, size);
  if (*format == PictureFormat::Png) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the background is filled before the chart is
    // painted.
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the image is saved.
      QPainter painter(&image);
      picture.render(painter);
    }
    if (!image.save(path, "PNG")) throw PictureError(path.toStdString() + ": the picture cannot be written");
  } else {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Spectra"));
    QPainter painter;
    if (!painter.begin(&svg)) throw PictureError(path.toStdString() + ": the picture cannot be written");
    picture.render(painter);
    // Ending the painter makes the generator write out its document.
    painter.end();
  }
  return picture.problems();
}

namespace {

void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

// The handler serves the whole process and stays installed after the drawing.
void quietenQtMessages() { qInstallMessageHandler(quietQtMessages); }

void withDrawingApplication(const char* program, const std::function<void()>& draw) {
  // An application that already exists keeps its platform and message handler.
  if (QCoreApplication::instance() != nullptr) {
    draw();
    return;
  }
  quietenQtMessages();
  // QApplication picks its platform plugin while it is constructed, so the variable must be set
  // first; it replaces any value from the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication refers to argc and argv for its whole life, so they are declared before it and
  // destroyed after it; name is a writable copy for argv.
  int argc = 1;
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  QApplication application(argc, argv);
  draw();
}

std::vector<std::string> exportPictureWithoutWindow(const char* program, const std::vector<Spectrum>& spectra,
                                                    const PlotSettings& settings, const QString& path) {
  std::vector<std::string> problems;
  withDrawingApplication(program, [&] {
    problems = exportPicture(spectra, settings, std::nullopt, path,
                             QSize(kDefaultPictureSize.width, kDefaultPictureSize.height));
  });
  return problems;
}

}  // namespace vorlamm
