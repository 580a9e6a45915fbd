// Many spectra in the workbench on the offscreen platform: the model is laid over the
// spectrum chosen for the fit, and follows it through a fit; the list of the spectra
// opened shows, hides and closes them with their colours and temperatures; the stack;
// the cursor read in Hz at the spin system's frequency; the open dialog's folder.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QLineSeries>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "test_support.h"
#include "view/viewer_window.h"
#include "two_site_fixture.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

// How long a test waits for a fit or a model curve; a limit, not a measurement.
#if defined(__SANITIZE_THREAD__)
constexpr int kPatience = 600000;
#else
constexpr int kPatience = 30000;
#endif


}  // namespace

class WorkbenchSpectraTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir settingsDir_;
  QTemporaryDir dir_;
  QStringList errors_;

  QStringList openStarts_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [this](QWidget*, const QString& start) {
      openStarts_ << start;
      return QStringList();
    };
    dialogs.choosePictureFile = [](QWidget*) { return QString(); };
    return dialogs;
  }

  // The two-site spectrum at `rate`, scaled by `scale` on a baseline of `baseline`, from
  // 1100 to 1500 Hz in steps of 2 Hz, as two columns in Hz.
  QString twoSiteSpectrum(const QString& name, double rate, double scale, double baseline) {
    std::string points = "# Hz\n";
    for (int i = 0; i <= 200; ++i) {
      const double nu = 1100 + 2.0 * i;
      points += exact(nu) + " " + exact(scale * twoSiteValue(nu, rate) + baseline) + "\n";
    }
    const QString path = dir_.filePath(name);
    writeText(path, points);
    return path;
  }

  // Ten spectra at 100 to 1000 s^-1, the n-th scaled by n on a baseline of 10 n.
  QStringList tenSpectra() {
    QStringList paths;
    for (int n = 1; n <= 10; ++n)
      paths << twoSiteSpectrum(QStringLiteral("T%1.txt").arg(300 + 5 * n), 100.0 * n, n, 10.0 * n);
    return paths;
  }

 private slots:
  void initTestCase() { useSettingsIn(settingsDir_.path()); }

  void init() {
    QSettings().clear();
    errors_.clear();
    openStarts_.clear();
  }

  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // With ten spectra open, choosing the third lays the model over it at once; after a fit
  // of it the curve drawn lies on that spectrum's points, at its scale and baseline.
  void modelIsLaidOverTheSpectrumChosenForTheFit() {
    const QString spin = dir_.filePath(QStringLiteral("two.dat"));
    writeText(spin, kTwoSites);
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    window.addFiles(tenSpectra());
    QVERIFY(window.openSpinSystem(spin));
    ModelPanel* panel = window.modelPanel();
    QTRY_VERIFY_WITH_TIMEOUT(panel->modelUpToDate() && !panel->drawnCurve().overSpectrum.isEmpty(), kPatience);
    QCOMPARE(panel->drawnCurve().overSpectrum, QStringLiteral("T305.txt"));

    auto* box = named<QComboBox>(*panel, QStringLiteral("Spectrum"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->count(), 10);
    box->setCurrentIndex(2);
    QCOMPARE(panel->rateFit()->chosenPath(), window.files()->shown().at(2).path);
    QTRY_VERIFY_WITH_TIMEOUT(
        panel->modelUpToDate() && panel->drawnCurve().overSpectrum == QStringLiteral("T315.txt"), kPatience);
    QVERIFY2(panel->statusText().contains(QStringLiteral("laid over T315.txt")), qPrintable(panel->statusText()));

    panel->setRate(150);
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->rateFit()->running(), kPatience);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QVERIFY(std::fabs(panel->rate() / 300 - 1) < 1e-4);
    QTRY_VERIFY_WITH_TIMEOUT(panel->modelUpToDate() && std::fabs(panel->drawnCurve().rate / panel->rate() - 1) < 1e-12,
                             kPatience);
    QCOMPARE(panel->drawnCurve().overSpectrum, QStringLiteral("T315.txt"));
    QVERIFY2(panel->statusText().contains(QStringLiteral("laid over T315.txt")), qPrintable(panel->statusText()));
    // The curve on the third spectrum: 3 S(300) + 30 at each of its points, well apart from
    // the first spectrum's 1 S(100) + 10.
    const QList<QPointF> curve = window.chart()->modelSeries()->points();
    QCOMPARE(curve.size(), 201);
    double largest = 0;
    for (const QPointF& point : curve) {
      const double expected = 3 * twoSiteValue(point.x(), 300) + 30;
      largest = std::max(largest, std::fabs(point.y() - expected) / expected);
    }
    QVERIFY2(largest < 1e-3, qPrintable(QString::number(largest)));
  }

  // Twelve spectra in the list: a distinct colour each, as the chart draws them; a
  // temperature typed in the list is the one the files keep (and the Series tab shows); a
  // hidden spectrum leaves the chart, the Fit box and the series; a closed one leaves the
  // list too, and the others keep their colours.
  void listShowsHidesAndClosesSpectra() {
    QStringList paths = tenSpectra();
    paths << twoSiteSpectrum(QStringLiteral("T360.txt"), 1100, 11, 110)
          << twoSiteSpectrum(QStringLiteral("T365.txt"), 1200, 12, 120);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.resize(1280, 800);
    window.show();
    window.addFiles(paths);
    window.spectraList()->show();
    window.seriesPanel()->show();
    QTableWidget* list = window.spectraList()->table();
    QCOMPARE(list->rowCount(), 12);
    // No colour repeats among the first twenty, and each series is drawn in its file's.
    QSet<QRgb> colours;
    for (std::size_t n = 0; n < 20; ++n) colours.insert(SpectrumChart::colourOf(n).rgb());
    QCOMPARE(colours.size(), 20);
    const auto seriesColours = [&] {
      QMap<QString, QRgb> byName;
      for (QAbstractSeries* series : window.chart()->series()) {
        if (auto* line = qobject_cast<QLineSeries*>(series); line && line != window.chart()->modelSeries())
          byName[line->name()] = line->pen().color().rgb();
      }
      return byName;
    };
    QMap<QString, QRgb> before = seriesColours();
    QCOMPARE(before.size(), 12);
    QCOMPARE(QSet<QRgb>(before.begin(), before.end()).size(), 12);
    for (int row = 0; row < 12; ++row) {
      const QString name = QFileInfo(paths[row]).fileName();
      QCOMPARE(list->item(row, SpectraList::NameColumn)->text(), name);
      QCOMPARE(list->item(row, SpectraList::NameColumn)->icon().pixmap(12, 12).toImage().pixel(6, 6),
               before[name]);
    }

    // A temperature typed in the list is kept for the file, and the Series tab lists it.
    list->item(3, SpectraList::TemperatureColumn)->setText(QStringLiteral("320.5"));
    QCOMPARE(window.files()->typedTemperature(paths[3]), std::optional<double>(320.5));
    auto* series = named<QTableWidget>(*window.seriesPanel(), QStringLiteral("Series spectra"));
    QVERIFY(series != nullptr);
    QTRY_COMPARE(series->item(3, 1)->text(), QStringLiteral("320.5"));
    window.files()->setTypedTemperature(paths[4], 333);
    QTRY_COMPARE(list->item(4, SpectraList::TemperatureColumn)->text(), QStringLiteral("333"));

    // Hidden: out of the chart, the Fit box and the series, still listed and unticked.
    list->item(2, SpectraList::NameColumn)->setCheckState(Qt::Unchecked);
    QTRY_COMPARE(window.chart()->spectra().size(), std::size_t{11});
    QVERIFY(window.files()->isHidden(paths[2]));
    QVERIFY(std::none_of(window.files()->shown().begin(), window.files()->shown().end(),
                         [&](const ShownSpectrum& s) { return s.path == paths[2]; }));
    QCOMPARE(named<QComboBox>(*window.modelPanel(), QStringLiteral("Spectrum"))->count(), 11);
    QCOMPARE(series->rowCount(), 11);
    QCOMPARE(list->rowCount(), 12);
    QCOMPARE(list->item(2, SpectraList::NameColumn)->checkState(), Qt::Unchecked);
    QCOMPARE(seriesColours().value(QStringLiteral("T320.txt")), before[QStringLiteral("T320.txt")]);
    list->item(2, SpectraList::NameColumn)->setCheckState(Qt::Checked);
    QTRY_COMPARE(window.chart()->spectra().size(), std::size_t{12});
    QCOMPARE(seriesColours(), before);

    // Closed: gone from the list, the chart and the series; the others keep their colours.
    auto* close = qobject_cast<QToolButton*>(list->cellWidget(0, SpectraList::CloseColumn));
    QVERIFY(close != nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(list->rowCount(), 11);
    QCOMPARE(window.files()->paths(), paths.mid(1));
    QCOMPARE(window.chart()->spectra().size(), std::size_t{11});
    QCOMPARE(series->rowCount(), 11);
    before.remove(QStringLiteral("T305.txt"));
    QCOMPARE(seriesColours(), before);
    // The next file opened takes the colour the closed one left.
    window.addFiles({twoSiteSpectrum(QStringLiteral("T370.txt"), 1300, 13, 130)});
    QCOMPARE(window.files()->colourOf(window.files()->paths().back()), std::size_t{0});
    QVERIFY(errors_.isEmpty());
  }

  // With the list, the model panel and the series tab all open, the window keeps the
  // size of a 1280 x 800 or a 1024 x 700 screen, the list's names and the chart stay in view.
  void listFitsTheScreenBesideBothPanels_data() {
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1024 x 700") << QSize(1024, 700);
  }
  void listFitsTheScreenBesideBothPanels() {
    QFETCH(QSize, screen);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.resize(screen);
    window.show();
    window.addFiles(tenSpectra());
    window.modelPanel()->show();
    window.seriesPanel()->show();
    window.spectraList()->show();
    QCoreApplication::processEvents();
    QCOMPARE(window.size(), screen);
    const QRect inside = window.rect();
    QTableWidget* list = window.spectraList()->table();
    const QRect listArea(list->mapTo(&window, QPoint(0, 0)), list->size());
    QVERIFY2(inside.contains(listArea), qPrintable(QStringLiteral("%1 wide").arg(listArea.width())));
    QVERIFY(list->columnWidth(SpectraList::NameColumn) >= 80);
    QVERIFY(window.chartView()->width() >= 200 && window.chartView()->height() >= 150);
  }

  // View > Stack spectra offsets each spectrum by more than the tallest, the first on top,
  // with the model on the spectrum chosen for the fit; unticked lays them over each other
  // again at their own values.
  void stackIsAppliedAndUndone() {
    QStringList paths;
    for (int n = 1; n <= 3; ++n)
      paths << twoSiteSpectrum(QStringLiteral("S%1.txt").arg(n), 200.0 * n, n, 0);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles(paths);
    const auto drawn = [&](int index) {
      QList<QPointF> points;
      for (QAbstractSeries* series : window.chart()->series()) {
        if (series->name() == QStringLiteral("S%1.txt").arg(index + 1))
          points = qobject_cast<QLineSeries*>(series)->points();
      }
      return points;
    };
    const auto lowest = [](const QList<QPointF>& p) {
      return std::min_element(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y();
    };
    const auto highest = [](const QList<QPointF>& p) {
      return std::max_element(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y();
    };
    const auto atOwnValues = [&](int index) {
      const QList<QPointF> points = drawn(index);
      for (const QPointF& point : points) {
        if (std::fabs(point.y() - (index + 1) * twoSiteValue(point.x(), 200.0 * (index + 1))) > 1e-9) return false;
      }
      return !points.isEmpty();
    };
    for (int i = 0; i < 3; ++i) QVERIFY(atOwnValues(i));

    QVERIFY(!window.stackAction()->isChecked());
    window.stackAction()->trigger();
    QVERIFY(window.stackAction()->isChecked());
    // The first on top: each lies wholly above the next, offset by one step apiece.
    QVERIFY(lowest(drawn(0)) > highest(drawn(1)));
    QVERIFY(lowest(drawn(1)) > highest(drawn(2)));
    QVERIFY(atOwnValues(2));
    const double step = drawn(1).first().y() - 2 * twoSiteValue(drawn(1).first().x(), 400);
    QVERIFY(step > 0);
    QVERIFY(std::fabs(drawn(0).first().y() - (twoSiteValue(drawn(0).first().x(), 200) + 2 * step)) < 1e-9 * step);
    QVERIFY(window.chart()->visibleRange().yMax > highest(drawn(0)));

    // The model lies on the spectrum it is laid over, there within less than half a step.
    const QString spin = dir_.filePath(QStringLiteral("two.dat"));
    writeText(spin, kTwoSites);
    QVERIFY(window.openSpinSystem(spin));
    ModelPanel* panel = window.modelPanel();
    const auto modelLiesOn = [&](int index) {
      const QList<QPointF> model = window.chart()->modelSeries() ? window.chart()->modelSeries()->points() : QList<QPointF>();
      const QList<QPointF> spectrum = drawn(index);
      if (model.size() != spectrum.size() || model.isEmpty()) return false;
      for (qsizetype p = 0; p < model.size(); ++p) {
        if (std::fabs(model[p].y() - spectrum[p].y()) > step / 2) return false;
      }
      return true;
    };
    panel->setRate(200);  // the first's rate
    QTRY_VERIFY_WITH_TIMEOUT(panel->modelUpToDate() && modelLiesOn(0), kPatience);
    panel->setRate(600);  // the third's rate, so that the model matches its shape
    named<QComboBox>(*panel, QStringLiteral("Spectrum"))->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(panel->modelUpToDate() && modelLiesOn(2), kPatience);
    QVERIFY(!modelLiesOn(0));
    panel->hide();

    window.stackAction()->trigger();
    for (int i = 0; i < 3; ++i) QVERIFY(atOwnValues(i));
    QVERIFY(window.chart()->visibleRange().yMax < highest(drawn(0)) + step);
  }

  // Spectra in ppm that give no spectrometer frequency: the cursor reads in ppm alone,
  // and in ppm and Hz at the spin system's 400 MHz once the model panel is in use.
  void cursorReadsInHzAtTheSpinSystemsFrequency() {
    const QString path = dir_.filePath(QStringLiteral("ppm.txt"));
    writeText(path, "# ppm\n2.5 0\n3 1\n3.5 0\n");
    const QString spin = dir_.filePath(QStringLiteral("two.dat"));
    writeText(spin, kTwoSites);
    ViewerWindow window({}, true, QSize(400, 300), recordingDialogs());
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({path});
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    SpectrumView* view = window.chartView();
    SpectrumChart* chart = window.chart();
    const auto readoutAtCentre = [&] {
      const QRectF plot = chart->plotArea();
      const QPoint centre = view->mapFromScene(chart->mapToScene(plot.center()));
      QSignalSpy readouts(view, &SpectrumView::cursorMoved);
      QTest::mouseMove(view->viewport(), centre + QPoint(1, 0));
      QTest::mouseMove(view->viewport(), centre);
      return readouts.isEmpty() ? QString() : readouts.last().at(0).toString();
    };
    const QString alone = readoutAtCentre();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ ppm$")).match(alone).hasMatch(), qPrintable(alone));

    QVERIFY(window.openSpinSystem(spin));
    const QString both = readoutAtCentre();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\S+) ppm   (\\S+) Hz$")).match(both);
    QVERIFY2(match.hasMatch(), qPrintable(both));
    QVERIFY(std::fabs(match.captured(1).toDouble() - 3) < 0.02);
    QVERIFY(std::fabs(match.captured(2).toDouble() - match.captured(1).toDouble() * 400) < 0.03);
    QCOMPARE(named<QLabel>(window, QStringLiteral("Cursor position"))->text(), both);
  }

  // File > Open starts in the working folder, and beside the spin system once one is open.
  void openDialogStartsBesideTheSpinSystem() {
    QTemporaryDir study;
    const QString spin = study.filePath(QStringLiteral("two.dat"));
    writeText(spin, kTwoSites);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    QAction* open = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
      if (action->shortcut() == QKeySequence(QKeySequence::Open)) open = action;
    QVERIFY(open != nullptr);
    open->trigger();
    QVERIFY(window.openSpinSystem(spin));
    open->trigger();
    QCOMPARE(openStarts_, QStringList({QString(), QDir(study.path()).absolutePath()}));
  }
};

QTEST_MAIN(WorkbenchSpectraTest)
#include "workbench_spectra_test.moc"
