// Pictures without a display: their sizes, and a curve's pixels where its data puts them.

#include "plot/picture_export.h"

#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace vorlamm;

namespace {

// A Lorentzian line of half width 1 Hz at 40 Hz, from -100 to 100 Hz.
Spectrum lorentzianAt40Hz() {
  // The line is noise-free and its maximum falls on a sample, so a picture of it has one narrow
  // peak at a known place.
  Spectrum s;
  s.name = "line.txt";
  // 801 points in steps of 0.25 Hz, a step that binary numbers hold exactly: i = 560 gives x =
  // -100 + 140 = 40 and so y = 1, the top of the line.
  for (int i = 0; i <= 800; ++i) {
    const double x = -100 + 0.25 * i;
    s.x.push_back(x);
    s.y.push_back(1 / (1 + (x - 40) * (x - 40)));
  }
  return s;
}

// Whether a pixel has a colour, as the curve has: grid, axes and text are grey or black.
bool isCurvePixel(QRgb pixel) {
  // The spread between the strongest and the weakest channel is 0 for any grey. Blending a colour
  // with white shrinks it, so the faint edge pixels of a smoothed curve may fall under the limit
  // and not count.
  const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
  const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
  return high - low > 80;
}

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table for its
// namesake, which runs once per row and fetches the columns by name, so QFETCH names and types
// must match addColumn.
class PictureExportTest : public QObject {
  Q_OBJECT

 private slots:
  void sizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("png default") << "a.png" << QSize(1200, 800);
    QTest::newRow("png small") << "b.PNG" << QSize(333, 222);
    QTest::newRow("svg") << "c.svg" << QSize(800, 500);
  }

  void sizes() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const std::vector<std::string> problems =
        exportPicture({lorentzianAt40Hz()}, {}, std::nullopt, path, size);
    QVERIFY(problems.empty());
    // The name alone selects the check. The row "b.PNG" needs the extension matched in either
    // case, or its file would be opened as SVG.
    if (pictureFormatOf(path.toStdString()) == PictureFormat::Png) {
      QCOMPARE(QImage(path, "PNG").size(), size);
    } else {
      QSvgRenderer svg(path);
      QVERIFY(svg.isValid());
      QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), size));
    }
  }

  void errorsNameTheFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("other extension") << "/tmp/picture.jpg"
                                     << "/tmp/picture.jpg: a picture's name must end in .png or .svg";
    QTest::newRow("missing folder png") << "/nonexistent-folder/a.png"
                                        << "/nonexistent-folder/a.png: the picture cannot be written";
    QTest::newRow("missing folder svg") << "/nonexistent-folder/a.svg"
                                        << "/nonexistent-folder/a.svg: the picture cannot be written";
  }

  void errorsNameTheFile() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    try {
      exportPicture({lorentzianAt40Hz()}, {}, std::nullopt, path, QSize(200, 100));
      // Reached only when the export returns normally; a refusal must arrive as a PictureError,
      // not in the returned list of problems.
      QFAIL("nothing was thrown");
    } catch (const PictureError& error) {
      QCOMPARE(QString::fromStdString(error.what()), message);
    }
  }

  // High frequencies are on the left: the line at 40 Hz of a -100..100 Hz range is 30 %
  // of the plot's width from its left edge, in Hz and in ppm alike.
  void peakColumn_data() {
    QTest::addColumn<double>("mhz");
    QTest::addColumn<bool>("stack");
    QTest::newRow("Hz") << 0.0 << false;
    QTest::newRow("ppm at 100 MHz") << 100.0 << false;
    QTest::newRow("stacked") << 0.0 << true;
  }

  void peakColumn() {
    QFETCH(double, mhz);
    QFETCH(bool, stack);
    PlotSettings settings;
    // 0 in the table means that no spectrometer frequency is set. At 100 MHz the line lies at 0.4
    // ppm in a range of -1 to 1 ppm, and (1 - 0.4) / 2 is again 0.3 of the width.
    if (mhz > 0) settings.mhz = mhz;
    settings.stack = stack;
    const QSize size(1000, 600);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.png"));
    exportPicture({lorentzianAt40Hz()}, settings, std::nullopt, path, size);
    const QImage image(path, "PNG");
    QCOMPARE(image.size(), size);

    // The picture file does not tell where its plot area lies, so a second scene is laid out to
    // ask for it. It must get the same spectrum, settings and size as the export.
    PictureScene layout({lorentzianAt40Hz()}, settings, std::nullopt, size);
    const QRect plot = layout.chart().plotArea().toAlignedRect();
    // One row below the plot, so that the first coloured pixel found is higher and starts the
    // count.
    int peakRow = plot.bottom() + 1;
    double columnSum = 0;
    int columns = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
      for (int y = plot.top(); y <= plot.bottom(); ++y) {
        if (!isCurvePixel(image.pixel(x, y))) continue;
        // A higher pixel discards what lower rows gathered. Columns 379 and 380 sharing the top
        // row give a mean of 379.5, which becomes 380 once the half pixel is added.
        if (y < peakRow) peakRow = y, columnSum = 0, columns = 0;
        if (y == peakRow) columnSum += x, ++columns;
        break;
      }
    }
    // Also keeps the mean below from dividing by zero when no coloured pixel was found.
    QVERIFY(columns > 0);
    const QRectF area = layout.chart().plotArea();
    const double expected = area.left() + 0.3 * area.width();
    const double found = columnSum / columns + 0.5;  // pixel centre
    QVERIFY2(std::abs(found - expected) <= 1.5,
             qPrintable(QStringLiteral("peak at column %1, expected %2").arg(found).arg(expected)));
  }
};

// Supplies main and the application object. The .moc include is needed because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(PictureExportTest)
#include "picture_export_test.moc"
