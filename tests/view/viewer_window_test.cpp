// The viewer's window on the offscreen platform: following rewritten files, unreadable
// files, dropped files, spectra opened by content (Bruker folders, JCAMP-DX), zoom, the
// cursor readout, the export from the menu as a picture or as data, and the command line.

#include "view/viewer_window.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "spectra/spectrum_source.h"
#include "test_support.h"
#include "view/view_options.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

void writeText(const QString& path, const std::string& text) { writeBytes(path.toStdString(), text); }

// Returns every point of a shown spectrum on the chart's axis; its series draws them thinned
// to the chart's width when they are many.
QList<QPointF> pointsOf(const SpectrumChart* chart, int series) {
  const Spectrum& spectrum = chart->spectra().at(static_cast<std::size_t>(series));
  QList<QPointF> points;
  for (std::size_t i = 0; i < spectrum.x.size(); ++i) points.append(QPointF(spectrum.x[i], spectrum.y[i]));
  return points;
}

QList<QPointF> points(std::initializer_list<QPointF> list) { return QList<QPointF>(list); }

// Returns the path of a spectrum fixture below tests/fixtures/spectra (ctest names the folder).
QString spectraFixture(const QString& name) {
  return qEnvironmentVariable("VORLAMM_FIXTURES") + QStringLiteral("/spectra/") + name;
}

// What the fixtures hold, read by hand from their headers and data. The Bruker aspirin
// spectrum: procs SI= 32768, OFFSET= 15.47866 ppm, SF= 300.13, SW_p= 4789.27203065133 Hz,
// NC_proc= -2, the first 32-bit value of 1r -1896. The Rutin JCAMP-DX: NPOINTS= 52430,
// FIRSTX= 7604.450041814470751 Hz, .OBSERVE FREQUENCY= 399.78219837824997285 MHz.
const QString kBrukerExperiment = QStringLiteral("bruker/aspirin-1h/1");
constexpr int kBrukerPoints = 32768;
constexpr double kBrukerFirstPpm = 15.47866;
constexpr double kBrukerFirstValue = -1896.0 / 4;
const QString kRutinJcamp = QStringLiteral("jcamp/Rutin_3080ug200uL_DMSOd6_qHNMR_400MHz_JDX.jdx");
constexpr int kRutinPoints = 52430;
constexpr double kRutinFirstPpm = 7604.450041814470751 / 399.78219837824997285;

// How long a test waits for the viewer to notice a file; a limit, not a measurement.
constexpr int kPatience = 5000;

// The words of a command line as the parser takes them.
std::vector<std::string> wordsOf(const QStringList& arguments) {
  std::vector<std::string> words;
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  return words;
}

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private:
  QStringList errors_;
  QString pictureAnswer_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [](QWidget*, const QString&) { return QStringList(); };
    dialogs.choosePictureFile = [this](QWidget*) { return pictureAnswer_; };
    return dialogs;
  }

 private slots:
  void init() {
    errors_.clear();
    pictureAnswer_.clear();
  }

  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // A file deleted while shown is named with the reason in the status bar; its last curve
  // stays, and the other files are still followed.
  void deletedFileIsReportedAndTheRestGoesOn() {
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone.dat"));
    const QString kept = dir.filePath(QStringLiteral("kept.dat"));
    writeText(gone, "0 1\n10 5\n20 1\n");
    writeText(kept, "0 2\n10 6\n20 2\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({gone, kept});

    QSignalSpy failed(window.files(), &SpectrumFiles::reloadFailed);
    QVERIFY(QFile::remove(gone));
    QVERIFY(failed.wait(kPatience));
    const QString message = window.statusBar()->currentMessage();
    QVERIFY2(
        message.contains(QStringLiteral("gone.dat")) && message.contains(QStringLiteral("cannot be opened")),
        qPrintable(message));
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 1}, {10, 5}, {20, 1}}));

    QSignalSpy changed(window.files(), &SpectrumFiles::changed);
    writeText(kept, "0 3\n10 7\n20 3\n");
    QVERIFY(changed.wait(kPatience));
    QCOMPARE(pointsOf(window.chart(), 1), points({{0, 3}, {10, 7}, {20, 3}}));
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 1}, {10, 5}, {20, 1}}));
    QVERIFY(errors_.isEmpty());
  }

  // A rewrite in place, a replacement by rename, and a rewrite after that each redraw the
  // curve; the zoomed range stays.
  void redrawsARewrittenFileKeepingTheZoom() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.dat"));
    writeText(path, "0 1\n10 5\n20 1\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({path});
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 1}, {10, 5}, {20, 1}}));

    const PlotRange zoom{5, 15, 0, 3};
    window.chart()->setVisibleRange(zoom);
    QSignalSpy changed(window.files(), &SpectrumFiles::changed);

    writeText(path, "0 2\n10 6\n20 2\n");
    QVERIFY(changed.wait(kPatience));
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 2}, {10, 6}, {20, 2}}));
    QCOMPARE(window.chart()->visibleRange(), zoom);

    const QString temporary = dir.filePath(QStringLiteral("Out.dat.tmp"));
    writeText(temporary, "0 3\n10 7\n20 3\n");
    QCOMPARE(std::rename(temporary.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
    QVERIFY(changed.wait(kPatience));
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 3}, {10, 7}, {20, 3}}));

    // The replaced file is followed too.
    writeText(path, "0 4\n10 8\n20 4\n");
    QVERIFY(changed.wait(kPatience));
    QCOMPARE(pointsOf(window.chart(), 0), points({{0, 4}, {10, 8}, {20, 4}}));
    QCOMPARE(window.chart()->visibleRange(), zoom);
    QVERIFY(errors_.isEmpty());
  }

  // Without a zoom the chart follows the data to its new range.
  void unzoomedChartFollowsTheData() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.dat"));
    writeText(path, "0 1\n10 5\n20 1\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({path});
    QSignalSpy changed(window.files(), &SpectrumFiles::changed);
    writeText(path, "-50 1\n10 5\n70 1\n");
    QVERIFY(changed.wait(kPatience));
    const PlotRange range = window.chart()->visibleRange();
    QCOMPARE(range.xMin, -50.0);
    QCOMPARE(range.xMax, 70.0);
  }

  // A file that cannot be read is named with its line in one message; the others show,
  // and a file that does not exist yet shows once it is written.
  void unreadableFilesGetAMessageTheOthersShow() {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    const QString later = dir.filePath(QStringLiteral("later.dat"));
    writeText(good, "1 1\n2 2\n");
    writeText(bad, "1 1\n2 x\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.addFiles({good, bad, later});
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0], bad + QStringLiteral(":2: 'x' is not a number\n") + later +
                             QStringLiteral(": cannot be opened: No such file or directory"));
    QCOMPARE(window.chart()->series().size(), 1);
    QCOMPARE(window.chart()->series().at(0)->name(), QStringLiteral("good.txt"));

    QSignalSpy changed(window.files(), &SpectrumFiles::changed);
    writeText(later, "1 3\n2 4\n");
    QVERIFY(changed.wait(kPatience));
    QCOMPARE(window.chart()->series().size(), 2);
    QCOMPARE(window.chart()->series().at(1)->name(), QStringLiteral("later.dat"));
  }

  // A spectrum in ppm without a spectrometer frequency cannot join one in Hz that has none
  // either: it is named once, and the chart, the model's overlay, the rate fit's list and
  // the series table all show the same one spectrum, whichever was opened first.
  void aSpectrumOffTheAxisIsShownNowhere() {
    QTemporaryDir dir;
    const QString inPpm = dir.filePath(QStringLiteral("in-ppm.txt"));
    const QString inHz = dir.filePath(QStringLiteral("in-hz.jdx"));
    writeText(inPpm, "2 0\n3 1\n4 0\n");
    writeText(inHz,
              "##TITLE= no frequency\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n##XUNITS= HZ\n"
              "##YUNITS= ARBITRARY UNITS\n##XFACTOR= 1\n##YFACTOR= 1\n##NPOINTS= 3\n"
              "##XYPOINTS= (XY..XY)\n1000, 0\n1200, 1\n1400, 0\n##END=\n");
    ViewerWindow window({}, true, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({inPpm, inHz});
    QCOMPARE(errors_,
             QStringList{QStringLiteral("in-ppm.txt: its frequencies are in ppm and the spectrometer "
                                        "frequency is unknown (give --mhz)")});
    QCOMPARE(window.chart()->series().size(), 1);
    QCOMPARE(window.chart()->series().at(0)->name(), QStringLiteral("in-hz.jdx"));
    QCOMPARE(window.files()->shown().size(), std::size_t{1});
    QCOMPARE(window.files()->shown().front().path, inHz);

    auto* spectra = named<QComboBox>(*window.modelPanel(), QStringLiteral("Spectrum"));
    QVERIFY(spectra != nullptr);
    QCOMPARE(spectra->count(), 1);
    QCOMPARE(spectra->itemText(0), QStringLiteral("in-hz.jdx"));
    auto* table = named<QTableWidget>(*window.seriesPanel(), QStringLiteral("Series spectra"));
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, SeriesPanel::FileColumn)->text(), QStringLiteral("in-hz.jdx"));
    window.modelPanel()->show();
    QTRY_VERIFY(window.modelPanel()->modelUpToDate());
    QCOMPARE(window.modelPanel()->drawnCurve().overSpectrum, QStringLiteral("in-hz.jdx"));
  }

  void droppedFilesAreAdded() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dropped.txt"));
    writeText(path, "1 1\n2 2\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(window.chart()->series().size(), 1);
  }

  // The wheel narrows the frequency range around the cursor, a double click shows all,
  // and the cursor's position is read out in ppm and Hz.
  void zoomAndReadout() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.dat"));
    writeText(path, "1000 0\n1200 1\n1400 0\n");  // 2.5 to 3.5 ppm at 400 MHz
    PlotSettings settings;
    settings.mhz = 400;
    ViewerWindow window(settings, false, QSize(400, 300), recordingDialogs());
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({path});
    SpectrumView* view = window.chartView();
    SpectrumChart* chart = window.chart();
    QCOMPARE(chart->visibleRange().xMin, 2.5);
    QCOMPARE(chart->visibleRange().xMax, 3.5);

    // The plot's centre is 3 ppm, 1200 Hz; a quarter from its left edge 3.25 ppm.
    const QRectF plot = chart->plotArea();
    const QPoint quarter =
        view->mapFromScene(chart->mapToScene(QPointF(plot.left() + plot.width() / 4, plot.center().y())));
    QSignalSpy readouts(view, &SpectrumView::cursorMoved);
    QTest::mouseMove(view->viewport(), quarter);
    QVERIFY(!readouts.isEmpty());
    const QString readout = readouts.last().at(0).toString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\S+) ppm   (\\S+) Hz$")).match(readout);
    QVERIFY2(match.hasMatch(), qPrintable(readout));
    const double pixel = 1.0 / plot.width();  // one pixel in ppm
    QVERIFY(std::abs(match.captured(1).toDouble() - 3.25) <= 2 * pixel);
    QVERIFY(std::abs(match.captured(2).toDouble() - 1300) <= 2 * pixel * 400);

    QWheelEvent notch(quarter, view->viewport()->mapToGlobal(quarter), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &notch);
    const PlotRange zoomed = chart->visibleRange();
    QVERIFY(std::abs((zoomed.xMax - zoomed.xMin) - 0.8) < 1e-9);
    // The value under the cursor stays where it was.
    QVERIFY(std::abs((zoomed.xMax - 3.25) / (3.25 - zoomed.xMin) - 1.0 / 3) < 4 * pixel);

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, quarter);
    QCOMPARE(chart->visibleRange(), chart->fullRange());
  }

  void rubberBandZooms() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.dat"));
    writeText(path, "0 0\n50 1\n100 0\n");
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({path});
    SpectrumView* view = window.chartView();
    SpectrumChart* chart = window.chart();
    const QRectF plot = chart->plotArea();
    auto at = [&](double fx, double fy) {
      return view->mapFromScene(
          chart->mapToScene(QPointF(plot.left() + fx * plot.width(), plot.top() + fy * plot.height())));
    };
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(0.25, 0.25));
    QTest::mouseMove(view->viewport(), at(0.5, 0.75));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(0.5, 0.75));
    // High values on the left: a quarter to a half of the width is 75 down to 50 Hz.
    const PlotRange range = chart->visibleRange();
    const double pixel = 100 / plot.width();
    QVERIFY2(std::abs(range.xMax - 75) <= 2 * pixel && std::abs(range.xMin - 50) <= 2 * pixel,
             qPrintable(QStringLiteral("%1 to %2").arg(range.xMin).arg(range.xMax)));
  }

  void exportFromTheMenuWritesTheShownRange() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.dat"));
    writeText(path, "0 0\n50 1\n100 0\n");
    ViewerWindow window({}, false, QSize(640, 480), recordingDialogs());
    window.addFiles({path});
    pictureAnswer_ = dir.filePath(QStringLiteral("shown.png"));
    QAction* exportAction = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text() == QStringLiteral("&Export...")) exportAction = action;
    }
    QVERIFY(exportAction != nullptr);
    exportAction->trigger();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(QImage(pictureAnswer_, "PNG").size(), QSize(640, 480));
  }

  // A Bruker experiment folder and a JCAMP-DX file show every point they hold on a ppm
  // axis, starting where their headers say.
  void opensBrukerFoldersAndJcampFiles() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.addFiles({spectraFixture(kBrukerExperiment), spectraFixture(kRutinJcamp)});
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QCOMPARE(window.chart()->frequencyAxis().unit, FrequencyUnit::Ppm);
    const QList<QPointF> bruker = pointsOf(window.chart(), 0);
    const QList<QPointF> rutin = pointsOf(window.chart(), 1);
    QCOMPARE(bruker.size(), kBrukerPoints);
    QCOMPARE(rutin.size(), kRutinPoints);
    QVERIFY(std::abs(bruker.first().x() - kBrukerFirstPpm) < 1e-9);
    QCOMPARE(bruker.first().y(), kBrukerFirstValue);
    QVERIFY(std::abs(rutin.first().x() - kRutinFirstPpm) < 1e-9);
  }

  // A rewritten 1r redraws the Bruker spectrum its folder names.
  void redrawsARewrittenBrukerSpectrum() {
    QTemporaryDir dir;
    namespace fs = std::filesystem;
    const fs::path experiment = fs::path(dir.path().toStdString()) / "1";
    fs::copy(spectraFixture(kBrukerExperiment).toStdString(), experiment, fs::copy_options::recursive);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.addFiles({QString::fromStdString(experiment.string())});
    QCOMPARE(pointsOf(window.chart(), 0).first().y(), kBrukerFirstValue);

    QSignalSpy changed(window.files(), &SpectrumFiles::changed);
    writeText(QString::fromStdString((experiment / "pdata" / "1" / "1r").string()),
              std::string(4 * static_cast<std::size_t>(kBrukerPoints), '\0'));
    QVERIFY(changed.wait(kPatience));
    const QList<QPointF> rewritten = pointsOf(window.chart(), 0);
    QCOMPARE(rewritten.size(), kBrukerPoints);
    QCOMPARE(rewritten.first().y(), 0.0);
    QVERIFY(errors_.isEmpty());
  }

  // A dropped Bruker folder opens; a folder that holds no spectrum is refused at the door.
  void droppedBrukerFolderIsAdded() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint centre = window.rect().center();
    QMimeData plainFolder;
    plainFolder.setUrls({QUrl::fromLocalFile(spectraFixture(QStringLiteral("jcamp")))});
    QDragEnterEvent refused(centre, Qt::CopyAction, &plainFolder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(spectraFixture(kBrukerExperiment))});
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(window.chart()->series().size(), 1);
    QCOMPARE(pointsOf(window.chart(), 0).size(), kBrukerPoints);
  }

  // File > Export writes the spectra shown as JCAMP-DX, one file each, which read back to
  // the same points to within their Y factor (a power of two that makes the largest value
  // a 30-bit integer, so half of it is at most max|y| / 2^30), and as CSV with a row a point.
  void exportFromTheMenuWritesData() {
    QTemporaryDir dir;
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.addFiles({spectraFixture(kBrukerExperiment), spectraFixture(kRutinJcamp)});
    QAction* exportAction = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text() == QStringLiteral("&Export...")) exportAction = action;
    }
    QVERIFY(exportAction != nullptr);

    pictureAnswer_ = dir.filePath(QStringLiteral("shown.jdx"));
    exportAction->trigger();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    const QList<QPointF> sources[] = {pointsOf(window.chart(), 0), pointsOf(window.chart(), 1)};
    for (int n = 0; n < 2; ++n) {
      const Spectrum back =
          openSpectrum(dir.filePath(QStringLiteral("shown-%1.jdx").arg(n + 1)).toStdString(), false);
      const QList<QPointF>& shown = sources[n];
      QCOMPARE(back.x.size(), static_cast<std::size_t>(shown.size()));
      QVERIFY(back.mhz.has_value());
      double largest = 0;
      for (const QPointF& point : shown) largest = std::max(largest, std::abs(point.y()));
      const double span = std::abs(shown.first().x() - shown.last().x());
      for (qsizetype i = 0; i < shown.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double ppm = back.unit == FrequencyUnit::Ppm ? back.x[k] : back.x[k] / *back.mhz;
        QVERIFY2(std::abs(ppm - shown[i].x()) <= 1e-9 * span, qPrintable(QString::number(i)));
        QVERIFY2(std::abs(back.y[k] - shown[i].y()) <= largest / (1 << 30), qPrintable(QString::number(i)));
      }
    }

    pictureAnswer_ = dir.filePath(QStringLiteral("shown.csv"));
    exportAction->trigger();
    QVERIFY(errors_.isEmpty());
    const std::string csv = readBytes(dir.filePath(QStringLiteral("shown-1.csv")).toStdString());
    QVERIFY(csv.starts_with("hz,ppm,intensity\r\n"));
    QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), static_cast<std::ptrdiff_t>(kBrukerPoints + 1));
    // The first row: the first point's Hz, its ppm and its value.
    const QStringList first =
        QString::fromStdString(csv.substr(18, csv.find('\r', 18) - 18)).split(QLatin1Char(','));
    QCOMPARE(first.size(), 3);
    QVERIFY(std::abs(first[1].toDouble() - kBrukerFirstPpm) < 1e-9);
    QVERIFY(std::abs(first[0].toDouble() - kBrukerFirstPpm * 300.13) < 1e-6);
    QCOMPARE(first[2].toDouble(), kBrukerFirstValue);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("shown-2.csv"))));
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("defaults") << QStringList{"a.dat"}
                              << "mhz - ppm 0 stack 0 size 1200x800 export '' files a.dat";
    QTest::newRow("every option")
        << QStringList{"--mhz",    "400.13", "--ppm", "--stack", "--size=640x480",
                       "--export", "s.SVG",  "a.dat", "--",      "--b.dat"}
        << "mhz 400.13 ppm 1 stack 1 size 640x480 export 's.SVG' files a.dat --b.dat";
    QTest::newRow("size") << QStringList{"--size", "12x"}
                          << "option '--size' takes WIDTHxHEIGHT in pixels (1 to 20000), not '12x'";
    QTest::newRow("mhz") << QStringList{"--mhz", "-5"} << "option '--mhz' takes a positive number, not '-5'";
    QTest::newRow("export data") << QStringList{"--export", "s.jdx", "a", "b"}
                                 << "mhz - ppm 0 stack 0 size 1200x800 export 's.jdx' files a b";
    QTest::newRow("export points") << QStringList{"--export=t.CSV", "a"}
                                   << "mhz - ppm 0 stack 0 size 1200x800 export 't.CSV' files a";
    QTest::newRow("export type")
        << QStringList{"--export", "a.jpg", "a.dat"}
        << "option '--export' takes a file name ending in .png, .svg, .jdx or .csv, not 'a.jpg'";
    QTest::newRow("export nothing") << QStringList{"--export", "a.png"}
                                    << "option '--export' needs at least one file to draw";
    QTest::newRow("missing value") << QStringList{"a.dat", "--mhz"} << "option '--mhz' needs a value";
    QTest::newRow("unknown") << QStringList{"--speed", "5"} << "unknown option '--speed'";
  }

  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QString outcome;
    try {
      const ViewOptions o = parseViewOptions(wordsOf(arguments));
      QStringList files;
      for (const std::string& file : o.files) files << QString::fromStdString(file);
      outcome = QStringLiteral("mhz %1 ppm %2 stack %3 size %4x%5 export '%6' files %7")
                    .arg(o.mhz ? QString::number(*o.mhz) : QStringLiteral("-"))
                    .arg(int(o.measuredInPpm))
                    .arg(int(o.stack))
                    .arg(o.size.width)
                    .arg(o.size.height)
                    .arg(QString::fromStdString(o.exportPath), files.join(' '));
    } catch (const UsageError& error) {
      outcome = QString::fromStdString(error.what());
    }
    QCOMPARE(outcome, expected);
  }

  // --spin opens a spin system in the model panel, --rate sets its rate; both need the window.
  void spinSystemOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spin and rate") << QStringList{"--spin", "s.dat", "--rate=12.5", "a.dat"}
                                   << "spin 's.dat' rate 12.5";
    QTest::newRow("spin alone") << QStringList{"--spin", "s.dat"} << "spin 's.dat' rate -";
    QTest::newRow("no spin") << QStringList{"a.dat"} << "spin '' rate -";
    QTest::newRow("rate alone") << QStringList{"--rate", "5", "a.dat"} << "option '--rate' needs '--spin'";
    QTest::newRow("negative rate") << QStringList{"--spin", "s.dat", "--rate", "-1"}
                                   << "option '--rate' takes a rate of 0 or more, not '-1'";
    QTest::newRow("not a rate") << QStringList{"--spin", "s.dat", "--rate", "inf"}
                                << "option '--rate' takes a rate of 0 or more, not 'inf'";
    QTest::newRow("with export") << QStringList{"--spin", "s.dat", "--export", "a.png", "a.dat"}
                                 << "option '--spin' opens the window and does not go with '--export'";
  }

  void spinSystemOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QString outcome;
    try {
      const ViewOptions o = parseViewOptions(wordsOf(arguments));
      outcome = QStringLiteral("spin '%1' rate %2")
                    .arg(QString::fromStdString(o.spinFile),
                         o.rate ? QString::number(*o.rate) : QStringLiteral("-"));
    } catch (const UsageError& error) {
      outcome = QString::fromStdString(error.what());
    }
    QCOMPARE(outcome, expected);
  }
};

QTEST_MAIN(ViewerWindowTest)
#include "viewer_window_test.moc"
