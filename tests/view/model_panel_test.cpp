// The workbench's model panel on the offscreen platform, driven through its real widgets:
// the rate slider redraws the model with the values of an independent two-site formula,
// a saved spin system gives, in a calculation run, the curve the panel showed point for
// point, bad files get their message and leave the panel usable, and edits, undo, the
// overlay on a measured spectrum and the kept settings.

#include "view/model_panel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <optional>

#include "core/calc_run.h"
#include "core/notifier.h"
#include "files/run_output.h"
#include "recording_notifier.h"
#include "recording_run_files.h"
#include "test_support.h"
#include "view/viewer_settings.h"
#include "view/viewer_window.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

// How long a test waits for the worker or a file; a limit, not a measurement.
constexpr int kPatience = 10000;

void writeText(const QString& path, const std::string& text) { writeBytes(path.toStdString(), text); }

// Two sites 0.5 ppm apart at 400 MHz, populations 1 : 2, different T2.
const char* const kTwoSites = "2 sites\n400\n3.00 1.0 0.1\n3.50 2.0 0.05\nexchange coefficients\n1.0\n";

// The two-site spectrum at `nu` Hz, straight from its definition with the 2 x 2 inverse
// written out: A = R - i diag(2 pi (Omega_j - nu)), value = -10000 sum_j P_j sum_k
// Re (A^-1)_kj, where the rate from site 1 to 2 is k c and back k c P1 / P2.
double twoSiteValue(double nu, double rate, double mhz, const double shift[2], const double population[2],
                    const double T2[2], double coefficient) {
  using C = std::complex<long double>;
  const long double P1 = population[0] / (static_cast<long double>(population[0]) + population[1]);
  const long double P2 = 1 - P1;
  const long double k12 = static_cast<long double>(rate) * coefficient, k21 = k12 * P1 / P2;
  const long double twoPi = 2 * std::numbers::pi_v<long double>;
  const C a11(-k12 - 1 / static_cast<long double>(T2[0]),
              -twoPi * (shift[0] * static_cast<long double>(mhz) - nu));
  const C a22(-k21 - 1 / static_cast<long double>(T2[1]),
              -twoPi * (shift[1] * static_cast<long double>(mhz) - nu));
  const C a12(k21, 0), a21(k12, 0);
  const C det = a11 * a22 - a12 * a21;
  // Column sums of the inverse [[a22, -a12], [-a21, a11]] / det.
  const C column1 = (a22 - a21) / det, column2 = (a11 - a12) / det;
  return static_cast<double>(-10000 * (P1 * column1.real() + P2 * column2.real()));
}

QList<QPointF> modelPoints(const ViewerWindow& window) {
  QLineSeries* series = window.chart()->modelSeries();
  return series != nullptr ? series->points() : QList<QPointF>();
}

// Replaces a field's text as typed and finishes the edit.
void typeIntoField(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

class ModelPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir settingsDir_;
  QTemporaryDir dir_;
  QStringList errors_;
  QString saveAnswer_;
  QString openAnswer_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [](QWidget*, const QString&) { return QStringList(); };
    dialogs.choosePictureFile = [](QWidget*) { return QString(); };
    dialogs.chooseSpinSystemToOpen = [this](QWidget*, const QString&) { return openAnswer_; };
    dialogs.chooseSpinSystemToSave = [this](QWidget*, const QString&) { return saveAnswer_; };
    return dialogs;
  }

  QString twoSiteFile() {
    const QString path = dir_.filePath(QStringLiteral("two.dat"));
    writeText(path, kTwoSites);
    return path;
  }

  // Waits until the curve drawn answers the newest change.
  static bool settled(const ViewerWindow& window) {
    return QTest::qWaitFor([&] { return window.modelPanel()->modelUpToDate(); }, kPatience);
  }

 private slots:
  void initTestCase() { useSettingsIn(settingsDir_.path()); }

  void init() {
    QSettings().clear();
    errors_.clear();
    saveAnswer_.clear();
    openAnswer_.clear();
  }

  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // Arrow keys and one wheel notch move the slider a twentieth of a decade (Page Up a
  // decade), the field shows the rate, and the curve drawn takes the two-site formula's
  // value at a chosen frequency.
  void sliderRedrawsTheModel() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    QVERIFY(!panel->isClosed());
    QVERIFY(panel->setOwnRange({QStringLiteral("3.9"), QStringLiteral("2.6"), 651}));
    panel->setRate(100);
    QVERIFY(settled(window));

    auto* slider = named<QSlider>(*panel, QStringLiteral("Rate"));
    auto* field = named<QLineEdit>(*panel, QStringLiteral("Rate value"));
    QVERIFY(slider != nullptr && field != nullptr);
    QCOMPARE(slider->value(), 80);

    const double shift[2] = {3.0, 3.5}, population[2] = {1, 2}, T2[2] = {0.1, 0.05};
    struct Step {
      const char* how;
      int position;
      double rate;
    };
    const Step steps[] = {{"right", 81, 112.2}, {"page up", 101, 1122}, {"wheel", 102, 1259},
                          {"left", 101, 1122},  {"home", 0, 0.01},      {"end", 180, 1e7}};
    for (const Step& step : steps) {
      const QString how = QString::fromLatin1(step.how);
      if (how == QStringLiteral("wheel")) {
        const QPoint centre = slider->rect().center();
        QWheelEvent notch(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &notch);
      } else {
        const Qt::Key key = how == QStringLiteral("right")     ? Qt::Key_Right
                            : how == QStringLiteral("left")    ? Qt::Key_Left
                            : how == QStringLiteral("page up") ? Qt::Key_PageUp
                            : how == QStringLiteral("home")    ? Qt::Key_Home
                                                               : Qt::Key_End;
        QTest::keyClick(slider, key);
      }
      QVERIFY2(settled(window), step.how);
      QCOMPARE(slider->value(), step.position);
      QCOMPARE(panel->rate(), step.rate);
      QCOMPARE(field->text().toDouble(), step.rate);

      // The point at 3.25 ppm (1300 Hz) lies halfway between the sites.
      const QList<QPointF> points = modelPoints(window);
      QCOMPARE(points.size(), 651);
      const int chosen = 325;
      QCOMPARE(panel->drawnCurve().hz.at(chosen), 1300.0);
      QVERIFY(std::abs(points[chosen].x() - 3.25) < 1e-12);
      const double expected = twoSiteValue(1300, step.rate, 400, shift, population, T2, 1.0);
      QVERIFY2(
          std::abs(points[chosen].y() - expected) <= 1e-9 * std::abs(expected) + 1e-9,
          qPrintable(
              QStringLiteral("%1: drawn %2, formula %3").arg(how).arg(points[chosen].y()).arg(expected)));
      // And at the first site's own frequency.
      QCOMPARE(panel->drawnCurve().hz.at(200), 1200.0);
      const double atSite = twoSiteValue(1200, step.rate, 400, shift, population, T2, 1.0);
      QVERIFY(std::abs(points[200].y() - atSite) <= 1e-9 * std::abs(atSite) + 1e-9);
    }
    QVERIFY(errors_.isEmpty());
  }

  // A system typed into the panel and saved gives, in a calculation run with the panel's
  // range and rate, the frequencies the panel drew, double for double, and its values to
  // 1e-9 of the peak height: the panel draws the fast model, which agrees with the run's
  // arithmetic to that.
  void saveThenRunGivesTheCurveShown() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    ModelPanel* panel = window.modelPanel();
    panel->newAction()->trigger();
    panel->show();
    auto* sites = named<QTableWidget>(*panel, QStringLiteral("Sites"));
    auto* coefficients = named<QTableWidget>(*panel, QStringLiteral("Exchange coefficients"));
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Add site")), Qt::LeftButton);
    QCOMPARE(sites->rowCount(), 3);
    typeIntoCell(sites, 0, 0, QStringLiteral("2.95"));
    typeIntoCell(sites, 1, 1, QStringLiteral("1.7"));
    typeIntoCell(sites, 2, 0, QStringLiteral("3.71"));
    typeIntoCell(sites, 2, 2, QStringLiteral("0.033"));
    typeIntoCell(coefficients, 0, 2, QStringLiteral("0.35"));
    typeIntoCell(coefficients, 1, 2, QStringLiteral("2.5e-1"));
    typeIntoField(named<QLineEdit>(*panel, QStringLiteral("Spectrometer frequency")),
                  QStringLiteral("400.13"));
    typeIntoField(named<QLineEdit>(*panel, QStringLiteral("Range from")), QStringLiteral("2.61"));
    typeIntoField(named<QLineEdit>(*panel, QStringLiteral("Range to")), QStringLiteral("4.07"));
    typeIntoField(named<QLineEdit>(*panel, QStringLiteral("Range points")), QStringLiteral("777"));
    typeIntoField(named<QLineEdit>(*panel, QStringLiteral("Rate value")), QStringLiteral("257.3"));
    QVERIFY(settled(window));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    const SpinSystemValues typed = panel->spinSystem();
    QCOMPARE(typed.sites.size(), std::size_t(3));
    QCOMPARE(typed.sites[1].population, 1.7);
    QCOMPARE(typed.coefficients, (std::vector<double>{1.0, 0.35, 0.25}));
    QCOMPARE(typed.mhz, 400.13);
    QCOMPARE(panel->rate(), 257.3);
    QVERIFY(panel->isModified());

    saveAnswer_ = dir_.filePath(QStringLiteral("typed.dat"));
    panel->saveAction()->trigger();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QCOMPARE(panel->spinSystemPath(), saveAnswer_);
    QVERIFY(!panel->isModified());

    RunInputs run;
    run.Dir = dir_.path().toStdString();
    run.fields.inFile = "typed.dat";
    run.fields.start = "2.61";
    run.fields.last = "4.07";
    run.fields.point = "777";
    run.fields.rate = "257.3";
    RecordingNotifier notifier;
    RecordingRunFiles files;
    calculationRun(run, notifier, files);

    const QList<QPointF> points = modelPoints(window);
    const DrawnModelCurve& drawn = panel->drawnCurve();
    QCOMPARE(files.Spect.size(), std::size_t(777));
    QCOMPARE(static_cast<std::size_t>(points.size()), files.Spect.size());
    double peak = 0;
    for (const double value : files.Spect) peak = std::max(peak, std::abs(value));
    QVERIFY(peak > 0);
    for (std::size_t p = 0; p < files.Spect.size(); ++p) {
      QCOMPARE(drawn.hz[p], files.nyu[p]);
      QVERIFY2(std::abs(drawn.values[p] - files.Spect[p]) <= 1e-9 * peak, qPrintable(QString::number(p)));
      QVERIFY2(std::abs(points[static_cast<int>(p)].y() - files.Spect[p]) <= 1e-9 * peak,
               qPrintable(QString::number(p)));
    }
  }

  // A file that cannot be opened is named with its reason; the panel keeps its system and
  // still edits, draws and saves.
  void badFilesGetTheirMessage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");  // "-" for no file
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.dat"
                             << "-"
                             << "cannot be opened: No such file or directory";
    QTest::newRow("malformed") << "malformed.dat"
                               << "2\n400\n3 1 0.1\n3.5 x 0.1\nsep\n1\n"
                               << "a number in it is malformed";
    QTest::newRow("too many sites") << "many.dat"
                                    << "15 sites\n400\n"
                                    << "it has more than 14 sites";
    QTest::newRow("negative count") << "negative.dat"
                                    << "-2\n400\n"
                                    << "its site count is negative";
    QTest::newRow("no sites") << "empty.dat"
                              << "0 sites\n400\nsep\n"
                              << "it has no sites";
    QTest::newRow("populations of 0")
        << "zero.dat"
        << "2\n400\n3 0 0.1\n3.5 0 0.1\nsep\n1\n"
        << "its populations cannot be normalised (an invalid operation; do they sum to 0?)";
    QTest::newRow("overflow") << "huge.dat"
                              << "2\n400\n3 1 0.1\n3.5 1e999 0.1\nsep\n1\n"
                              << "a number in it is beyond the range of doubles";
    QTest::newRow("folder") << "folder"
                            << "/"
                            << "cannot be opened: access is denied or it is not a regular file";
  }

  void badFilesGetTheirMessage() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(name);
    if (content == QStringLiteral("/")) {
      QVERIFY(QDir(dir_.path()).mkpath(name));
    } else if (content != QStringLiteral("-")) {
      writeText(path, content.toStdString());
    }
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    QVERIFY(settled(window));
    const SpinSystemValues before = panel->spinSystem();

    openAnswer_ = path;
    panel->openAction()->trigger();
    QCOMPARE(errors_, QStringList{path + QStringLiteral(": ") + reason});
    QCOMPARE(panel->spinSystem(), before);
    QCOMPARE(panel->spinSystemPath(), twoSiteFile());
    QVERIFY(!modelPoints(window).isEmpty());

    // Still usable: an edit redraws and the system saves.
    auto* sites = named<QTableWidget>(*panel, QStringLiteral("Sites"));
    const double oldValue = modelPoints(window).at(10).y();
    typeIntoCell(sites, 0, 2, QStringLiteral("0.02"));
    QVERIFY(settled(window));
    QCOMPARE(panel->spinSystem().sites[0].T2, 0.02);
    QVERIFY(modelPoints(window).at(10).y() != oldValue);
    QVERIFY(panel->saveSpinSystem(dir_.filePath(QStringLiteral("after.dat"))));
    QCOMPARE(errors_.size(), 1);
  }

  // A save that fails names the file and the reason and keeps the system and its file.
  void failedSaveKeepsEverything() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    typeIntoCell(named<QTableWidget>(*panel, QStringLiteral("Sites")), 1, 0, QStringLiteral("3.6"));
    const QString target = dir_.filePath(QStringLiteral("no/such/folder/spin.dat"));
    QVERIFY(!panel->saveSpinSystem(target));
    QCOMPARE(errors_, QStringList{target + QStringLiteral(": cannot be written: No such file or directory")});
    QCOMPARE(panel->spinSystemPath(), twoSiteFile());
    QVERIFY(panel->isModified());
    QCOMPARE(panel->spinSystem().sites[1].shift, 3.6);
  }

  // Closing the window with unsaved edits asks first: Cancel keeps the window and the edit,
  // Save writes the file before the window closes, Discard closes without writing.
  void closingAsksAboutUnsavedEdits() {
    const QString path = twoSiteFile();
    const std::string before = readBytes(path.toStdString());
    for (const UnsavedChoice choice : {UnsavedChoice::Cancel, UnsavedChoice::Discard, UnsavedChoice::Save}) {
      ViewerDialogs dialogs = recordingDialogs();
      QStringList asked;
      dialogs.askToSaveChanges = [&](QWidget*, const QString& name) {
        asked << name;
        return choice;
      };
      ViewerWindow window({}, false, QSize(400, 300), dialogs);
      window.show();
      QVERIFY(window.openSpinSystem(path));
      QVERIFY(window.close());  // nothing edited: no question
      QVERIFY(asked.isEmpty());
      window.show();
      typeIntoCell(named<QTableWidget>(*window.modelPanel(), QStringLiteral("Sites")), 1, 0,
                   QStringLiteral("3.6"));
      QCOMPARE(window.close(), choice != UnsavedChoice::Cancel);
      QCOMPARE(asked, QStringList{QStringLiteral("two.dat")});
      QCOMPARE(window.isVisible(), choice == UnsavedChoice::Cancel);
      QCOMPARE(readBytes(path.toStdString()) == before, choice != UnsavedChoice::Save);
      QCOMPARE(window.modelPanel()->spinSystem().sites[1].shift, 3.6);
      window.hide();
    }
    QVERIFY(errors_.isEmpty());
  }

  // Texts that are no numbers, or break a cell's rule, are put back and explained.
  void invalidEntriesArePutBack_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("word") << 0 << 1 << "abc"
                          << "'abc' is no population: give a number of at least 0";
    QTest::newRow("negative population") << 1 << 1 << "-1"
                                         << "'-1' is no population: give a number of at least 0";
    QTest::newRow("T2 of 0") << 0 << 2 << "0"
                             << "'0' is no T2: give a number above 0";
    QTest::newRow("decimal comma") << 0 << 0 << "3,2"
                                   << "'3,2' is no shift: give a number";
    QTest::newRow("infinite") << 1 << 0 << "1e999"
                              << "'1e999' is no shift: give a number";
  }

  void invalidEntriesArePutBack() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    // The opened system's curve first, whose line would otherwise replace the message.
    QVERIFY(settled(window));
    ModelPanel* panel = window.modelPanel();
    const SpinSystemValues before = panel->spinSystem();
    auto* sites = named<QTableWidget>(*panel, QStringLiteral("Sites"));
    const QString shown = sites->item(row, column)->text();
    typeIntoCell(sites, row, column, typed);
    QCOMPARE(sites->item(row, column)->text(), shown);
    QCOMPARE(panel->spinSystem(), before);
    QCOMPARE(panel->statusText(), message);
    QVERIFY(!panel->isModified());
    QVERIFY(errors_.isEmpty());
  }

  // Edits, added and removed sites are undone one at a time, coefficients with them.
  void undoTakesBackEachEdit() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    const QString three = dir_.filePath(QStringLiteral("three.dat"));
    writeText(three, "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5\n3.10 1.0 0.4\nsep\n1.0 0.5\n0.25\n");
    QVERIFY(window.openSpinSystem(three));
    ModelPanel* panel = window.modelPanel();
    const SpinSystemValues opened = panel->spinSystem();
    auto* sites = named<QTableWidget>(*panel, QStringLiteral("Sites"));
    auto* coefficients = named<QTableWidget>(*panel, QStringLiteral("Exchange coefficients"));

    typeIntoCell(coefficients, 0, 1, QStringLiteral("4"));
    const SpinSystemValues edited = panel->spinSystem();
    QCOMPARE(edited.coefficients, (std::vector<double>{4, 0.5, 0.25}));
    sites->setCurrentCell(0, 0);
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Remove site")), Qt::LeftButton);
    QCOMPARE(panel->spinSystem().sites.size(), std::size_t(2));
    QCOMPARE(panel->spinSystem().coefficients, (std::vector<double>{0.25}));  // the pair (2,3) alone is left
    QCOMPARE(coefficients->rowCount(), 2);
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Add site")), Qt::LeftButton);
    QCOMPARE(panel->spinSystem().coefficients, (std::vector<double>{0.25, 0, 0}));
    QCOMPARE(panel->spinSystem().sites[2].shift, 3.6);

    panel->undoAction()->trigger();
    QCOMPARE(panel->spinSystem().sites.size(), std::size_t(2));
    panel->undoAction()->trigger();
    QCOMPARE(panel->spinSystem(), edited);
    QCOMPARE(coefficients->item(0, 1)->text(), QStringLiteral("4"));
    panel->undoAction()->trigger();
    QCOMPARE(panel->spinSystem(), opened);
    QVERIFY(!panel->isModified());
    QCOMPARE(sites->rowCount(), 3);
    panel->redoAction()->trigger();
    QCOMPARE(panel->spinSystem(), edited);
    QVERIFY(settled(window));
    QVERIFY(!modelPoints(window).isEmpty());
  }

  // Over a measured spectrum the model is computed at its points and drawn with the
  // least-squares scale and baseline: the residual sums to 0 and is orthogonal to the model.
  void modelLiesOverTheMeasuredSpectrum() {
    const QString measured = dir_.filePath(QStringLiteral("measured.txt"));
    std::string text;
    for (int i = 0; i <= 200; ++i) {
      const double ppm = 2.7 + 0.005 * i;
      const double y =
          4 + 30 / (1 + std::pow((ppm - 3.1) / 0.02, 2)) + 15 / (1 + std::pow((ppm - 3.45) / 0.03, 2));
      text += std::to_string(ppm) + " " + std::to_string(y) + "\n";
    }
    writeText(measured, text);
    PlotSettings settings;
    settings.mhz = 400;
    ViewerWindow window(settings, true, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({measured});
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    window.setRate(30);
    QVERIFY(settled(window));
    const Spectrum& shown = window.chart()->spectra().front();
    const QList<QPointF> points = modelPoints(window);
    const DrawnModelCurve& drawn = window.modelPanel()->drawnCurve();
    QCOMPARE(static_cast<std::size_t>(points.size()), shown.x.size());
    QCOMPARE(drawn.overSpectrum, QStringLiteral("measured.txt"));
    double residualSum = 0, residualModel = 0, scale = 0;
    for (int i = 0; i < points.size(); ++i) {
      QCOMPARE(points[i].x(), shown.x[static_cast<std::size_t>(i)]);
      QCOMPARE(drawn.hz[static_cast<std::size_t>(i)], shown.x[static_cast<std::size_t>(i)] * 400);
      const double residual = shown.y[static_cast<std::size_t>(i)] - points[i].y();
      residualSum += residual;
      residualModel += residual * drawn.values[static_cast<std::size_t>(i)];
      scale += std::abs(shown.y[static_cast<std::size_t>(i)] * drawn.values[static_cast<std::size_t>(i)]);
    }
    QVERIFY2(std::abs(residualSum) < 1e-9 * points.size() * 50, qPrintable(QString::number(residualSum)));
    QVERIFY2(std::abs(residualModel) < 1e-9 * scale, qPrintable(QString::number(residualModel)));
    QVERIFY(drawn.overlay.scale > 0);

    // Closing the panel removes the curve; opening it draws it again.
    window.modelPanel()->close();
    QVERIFY(window.chart()->modelSeries() == nullptr);
    window.modelPanel()->show();
    QVERIFY(settled(window));
    QCOMPARE(modelPoints(window).size(), points.size());
  }

  // Two-column text in ppm read as Hz lies away from the spin system's lines, and over
  // them as ppm. With the panel open it is not laid under the model as Hz: without a way
  // to ask it is refused with the message that names the file, both ranges and --ppm;
  // answered "ppm", two-column text is read in ppm from then on; cancelled, it is left
  // out; a "# ppm" line decides without a question.
  void twoColumnUnitIsAskedOrRefused() {
    std::string columns;
    for (int i = 0; i <= 200; ++i) {
      const double ppm = 2.7 + 0.005 * i;
      // The two sites' lines, where the model has them.
      columns += std::to_string(ppm) + " " +
                 std::to_string(4 + 30 / (1 + std::pow((ppm - 3.0) / 0.02, 2)) +
                                15 / (1 + std::pow((ppm - 3.5) / 0.03, 2))) +
                 "\n";
    }
    const QString plain = dir_.filePath(QStringLiteral("in-ppm.txt"));
    const QString stated = dir_.filePath(QStringLiteral("stated.txt"));
    writeText(plain, columns);
    writeText(stated, "# ppm intensity\n" + columns);
    const QString refusal =
        plain + QStringLiteral(": its frequencies run from 2.7 to 3.7 Hz, away from the spin system's lines at "
                               "1200 to 1400 Hz, but as ppm they lie over them: the file is in ppm; give --ppm, "
                               "or state the unit in the file with a line '# ppm' at its head.");
    struct Case {
      const char* name;
      QString file;
      std::optional<UnitChoice> answer;  // none: the viewer cannot ask
      int asked;
      bool added, inPpm;
      QStringList errors;
    };
    const Case cases[] = {
        {"refused", plain, std::nullopt, 0, false, false, {refusal}},
        {"cancelled", plain, UnitChoice::Cancel, 1, false, false, {}},
        {"answered ppm", plain, UnitChoice::Ppm, 1, true, true, {}},
        {"stated in the file", stated, UnitChoice::Cancel, 0, true, false, {}},
    };
    for (const Case& c : cases) {
      errors_.clear();
      int asked = 0;
      QString question;
      ViewerDialogs dialogs = recordingDialogs();
      if (c.answer) {
        dialogs.chooseTwoColumnUnit = [&, answer = *c.answer](QWidget*, const QString& problem) {
          ++asked;
          question = problem;
          return answer;
        };
      }
      ViewerWindow window({}, false, QSize(400, 300), dialogs);
      window.show();
      QVERIFY(window.openSpinSystem(twoSiteFile()));
      window.addFiles({c.file});
      QVERIFY2(asked == c.asked, c.name);
      if (asked > 0) QCOMPARE(question, refusal);
      QCOMPARE(errors_, c.errors);
      QVERIFY2(window.files()->paths().size() == (c.added ? 1 : 0), c.name);
      QVERIFY2(window.files()->measuredInPpm() == c.inPpm, c.name);
      if (!c.added) continue;
      QVERIFY(settled(window));
      QCOMPARE(window.files()->axis().unit, FrequencyUnit::Ppm);
      QCOMPARE(window.modelPanel()->drawnCurve().overSpectrum, QFileInfo(c.file).fileName());
      QVERIFY(window.modelPanel()->drawnCurve().overlay.scale > 0);
    }
  }

  // Opened while the panel is closed, the same file shows as Hz; once the panel opens the
  // model is not laid over it, and the panel and its fit say why. Reading two-column text
  // in ppm from the File menu lays the model over it.
  void modelIsNotLaidOverSpectraInTheOtherUnit() {
    std::string columns;
    for (int i = 0; i <= 200; ++i) {
      const double ppm = 2.7 + 0.005 * i;
      columns += std::to_string(ppm) + " " + std::to_string(4 + 30 / (1 + std::pow((ppm - 3.45) / 0.03, 2))) + "\n";
    }
    const QString path = dir_.filePath(QStringLiteral("in-ppm.txt"));
    writeText(path, columns);
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    window.addFiles({path});
    QCOMPARE(window.files()->shown().size(), std::size_t(1));
    QCOMPARE(window.files()->axis().unit, FrequencyUnit::Hz);
    QVERIFY(window.modelPanel()->isClosed());
    window.modelPanel()->show();
    QVERIFY(settled(window));
    const QString reason = QStringLiteral(
        "in-ppm.txt: its frequencies run from 2.7 to 3.7 Hz, away from the spin system's lines at 1200 to "
        "1400 Hz, but as ppm they lie over them: the file is in ppm; give --ppm, or state the unit in the file "
        "with a line '# ppm' at its head");
    QCOMPARE(window.modelPanel()->statusText(), QStringLiteral("No model curve: ") + reason);
    QVERIFY(window.chart()->modelSeries() == nullptr);
    window.modelPanel()->rateFit()->fit();
    QVERIFY(!window.modelPanel()->rateFit()->running());
    QCOMPARE(errors_, QStringList{reason});

    QAction* inPpm = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text() == QStringLiteral("Two-column spectra in &ppm")) inPpm = action;
    }
    QVERIFY(inPpm != nullptr && inPpm->isCheckable() && !inPpm->isChecked());
    inPpm->trigger();
    QVERIFY(window.files()->measuredInPpm());
    QVERIFY(settled(window));
    QCOMPARE(window.files()->axis().unit, FrequencyUnit::Ppm);
    QCOMPARE(window.modelPanel()->drawnCurve().overSpectrum, QStringLiteral("in-ppm.txt"));
    QVERIFY(window.chart()->modelSeries() != nullptr);
  }

  // The rate, the range, the last file and the panel's being open come back in a new window.
  void settingsAreKept() {
    const QString path = twoSiteFile();
    {
      ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
      window.show();
      QVERIFY(window.openSpinSystem(path));
      window.setRate(1234.5);
      QVERIFY(window.modelPanel()->setOwnRange({QStringLiteral("5"), QStringLiteral("1"), 300}));
      window.close();
    }
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    window.show();
    ModelPanel* panel = window.modelPanel();
    QVERIFY(!panel->isClosed());
    QCOMPARE(panel->rate(), 1234.5);
    QCOMPARE(panel->spinSystemPath(), path);
    QCOMPARE(panel->ownRange().points, 300);
    QVERIFY(settled(window));
    QCOMPARE(modelPoints(window).size(), 300);

    // A last file that vanished is reported in the panel, not in a box, and the panel
    // starts from a new system.
    window.close();
    QVERIFY(QFile::remove(path));
    ViewerWindow later({}, false, QSize(400, 300), recordingDialogs());
    QCOMPARE(later.modelPanel()->spinSystemPath(), QString());
    QCOMPARE(later.modelPanel()->statusText(),
             QStringLiteral(
                 "The last spin system, %1, cannot be opened: cannot be opened: No such file or directory")
                 .arg(path));
    QVERIFY(errors_.isEmpty());
  }

  // Save writes the title a file had after its site count again, through an added site
  // (the count and its "site" word follow) and an undo; New starts without one.
  void saveKeepsTheTitleAfterTheCount() {
    const QString titled = dir_.filePath(QStringLiteral("titled.dat"));
    writeText(titled, "2 sites, DMF amide rotation in CDCl3\n400\n3.00 1.0 0.1\n3.50 2.0 0.05\nexchange\n1.0\n");
    const auto firstLine = [](const QString& path) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return QString();
      return QString::fromUtf8(file.readLine()).trimmed();
    };
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    ModelPanel* panel = window.modelPanel();
    QVERIFY(window.openSpinSystem(titled));
    const QString saved = dir_.filePath(QStringLiteral("saved.dat"));
    QVERIFY(panel->saveSpinSystem(saved));
    QCOMPARE(firstLine(saved), QStringLiteral("2 sites, DMF amide rotation in CDCl3"));
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Add site")), Qt::LeftButton);
    QVERIFY(panel->saveSpinSystem(saved));
    QCOMPARE(firstLine(saved), QStringLiteral("3 sites, DMF amide rotation in CDCl3"));

    writeText(dir_.filePath(QStringLiteral("plain.dat")), "1\n400\n3.00 1.0 0.1\nexchange\n");
    QVERIFY(window.openSpinSystem(dir_.filePath(QStringLiteral("plain.dat"))));
    QVERIFY(panel->saveSpinSystem(saved));
    QCOMPARE(firstLine(saved), QStringLiteral("1 site"));
    panel->undoAction()->trigger();  // back to the titled system of three sites
    QVERIFY(panel->saveSpinSystem(saved));
    QCOMPARE(firstLine(saved), QStringLiteral("3 sites, DMF amide rotation in CDCl3"));
    panel->newSpinSystem();
    QVERIFY(panel->saveSpinSystem(saved));
    QVERIFY2(firstLine(saved).endsWith(QStringLiteral(" sites")), qPrintable(firstLine(saved)));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
  }

  // A file opened by a path relative to the working folder is kept by its absolute path,
  // so that a viewer started in another folder opens it again; a relative path an earlier
  // viewer kept is dropped, and said, even where it would name a file.
  void theLastFileIsKeptAbsolute() {
    const QString path = twoSiteFile();
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    {
      ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
      QVERIFY(window.openSpinSystem(QStringLiteral("two.dat")));
      QCOMPARE(window.modelPanel()->spinSystemPath(), path);
      QCOMPARE(QSettings().value(viewer_settings::kSpinSystemFile).toString(), path);
      window.close();
    }
    QVERIFY(QDir::setCurrent(settingsDir_.path()));
    {
      ViewerWindow elsewhere({}, false, QSize(400, 300), recordingDialogs());
      QCOMPARE(elsewhere.modelPanel()->spinSystemPath(), path);
    }

    QVERIFY(QDir::setCurrent(dir_.path()));
    QSettings().setValue(viewer_settings::kSpinSystemFile, QStringLiteral("two.dat"));
    {
      ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
      QCOMPARE(window.modelPanel()->spinSystemPath(), QString());
      QCOMPARE(window.modelPanel()->statusText(),
               QStringLiteral("The last spin system was kept as two.dat, relative to a folder no longer known; "
                              "open it again to have it come back"));
      QVERIFY(!QSettings().contains(viewer_settings::kSpinSystemFile));
    }
    QVERIFY(QDir::setCurrent(started));
    QVERIFY(errors_.isEmpty());
  }

  // Every control of the panel has a name a screen reader says and a tool tip.
  void everyControlIsNamed() {
    ViewerWindow window({}, false, QSize(400, 300), recordingDialogs());
    ModelPanel* panel = window.modelPanel();
    int controls = 0;
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
      if (widget->focusPolicy() == Qt::NoFocus ||
          qobject_cast<QTableWidget*>(widget->parentWidget()) != nullptr)
        continue;
      if (widget->inherits("QScrollBar") || widget->inherits("QHeaderView") ||
          widget->inherits("QDockWidgetTitleButton")) {
        continue;
      }
      ++controls;
      QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
      QVERIFY2(!widget->toolTip().isEmpty() || qobject_cast<QAbstractButton*>(widget) != nullptr,
               qPrintable(widget->accessibleName()));
    }
    QVERIFY(controls >= 12);
    for (QAction* action : {panel->newAction(), panel->openAction(), panel->saveAction(),
                            panel->saveAsAction(), panel->undoAction()}) {
      QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->text()));
    }
  }
};

QTEST_MAIN(ModelPanelTest)
#include "model_panel_test.moc"
