// A coupled spin system in the workbench's model panel, on the offscreen platform: shown
// read-only, its curve at each rate of the slider the AB closed form, saved back as TOML
// (and refused under a name of the other kind), undone like any opening, restored at the
// next start, fitted by the panel's rate fit and the Series tab, and its long computation
// shown with progress and stopped by Cancel.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "coupled/coupled_file.h"
#include "test_support.h"
#include "two_site_fixture.h"
#include "view/viewer_settings.h"
#include "view/model_panel.h"
#include "view/series_panel.h"
#include "view/viewer_window.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

// How long a test waits for the worker; a limit, not a measurement.
constexpr int kPatience = 120000;

// An AB system whose two spins swap places: 3.00 and 3.05 ppm at 400 MHz (1200 and
// 1220 Hz), J = 12 Hz, T2 = 0.1 s.
const char* const kAB =
    "title = \"AB swap\"\n"
    "mhz = 400\n"
    "[[species]]\n"
    "name = \"A\"\n"
    "population = 1\n"
    "t2 = 0.1\n"
    "spins = [ { name = \"Ha\", ppm = 3.0 }, { name = \"Hb\", ppm = 3.05 } ]\n"
    "couplings = [ { a = \"Ha\", b = \"Hb\", j = 12 } ]\n"
    "[[exchange]]\n"
    "species = \"A\"\n"
    "permutation = { Ha = \"Hb\", Hb = \"Ha\" }\n";

// The absorption of kAB at `nu` Hz and rate k, from the closed form of an AB system in
// mutual exchange: Re sum over s = +-1 of 1 / [i 2 pi x + R2 + pi^2 D^2 / (i 2 pi (x + s J)
// + R2 + 2 k)], x = nu - the mean shift, D the shifts' difference. Its area is 1; the
// coupled model's is 10000 / 2.
double abValue(double nu, double k) {
  using C = std::complex<double>;
  constexpr double pi = std::numbers::pi, R2 = 10, D = 20, J = 12;
  const double x = nu - 1210;
  const C i(0, 1);
  double sum = 0;
  for (const double s : {-1.0, 1.0}) {
    const C inner = i * (2 * pi * (x + s * J)) + R2 + 2 * k;
    sum += (1.0 / (i * (2 * pi * x) + R2 + pi * pi * D * D / inner)).real();
  }
  return 5000 * sum;
}

// Seven coupled spins whose places turn round one step: blocks of up to 1225 elements, a
// computation of many seconds.
std::string sevenSpins() {
  std::string spins, permutation;
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "\"H" + std::to_string(i) + "\"";
    spins += (i > 1 ? ", " : "") + std::string("{ name = ") + name +
             ", ppm = " + std::to_string(1 + 0.4 * i) + " }";
    permutation += (i > 1 ? ", " : "") + std::string("H") + std::to_string(i) + " = \"H" +
                   std::to_string(i % 7 + 1) + "\"";
  }
  return "mhz = 400\n[[species]]\nname = \"ring\"\npopulation = 1\nt2 = 0.5\nspins = [ " + spins +
         " ]\ncouplings = [ { a = \"H1\", b = \"H2\", j = 7 }, { a = \"H3\", b = \"H4\", j = 5 } ]\n"
         "[[exchange]]\nspecies = \"ring\"\npermutation = { " +
         permutation + " }\n";
}

QStringList rowTexts(const QTableWidget* table, int row) {
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column) texts << table->item(row, column)->text();
  return texts;
}

}  // namespace

class CoupledPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir settingsDir_;
  QTemporaryDir dir_;
  QStringList errors_;
  QString saveAnswer_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [](QWidget*, const QString&) { return QStringList(); };
    dialogs.choosePictureFile = [](QWidget*) { return QString(); };
    dialogs.chooseSpinSystemToSave = [this](QWidget*, const QString&) { return saveAnswer_; };
    return dialogs;
  }

  QString abFile() {
    const QString path = dir_.filePath(QStringLiteral("ab.toml"));
    writeText(path, kAB);
    return path;
  }

  static bool settled(const ViewerWindow& window) {
    return QTest::qWaitFor([&] { return window.modelPanel()->modelUpToDate(); }, kPatience);
  }

  // Checks that the curve drawn is the closed form at the panel's rate.
  static void checkClosedForm(const ModelPanel& panel) {
    const DrawnModelCurve& drawn = panel.drawnCurve();
    QCOMPARE(drawn.rate, panel.rate());
    QCOMPARE(drawn.values.size(), std::size_t{701});
    double peak = 0;
    for (double hz : drawn.hz) peak = std::max(peak, abValue(hz, drawn.rate));
    for (std::size_t i = 0; i < drawn.hz.size(); ++i) {
      const double expected = abValue(drawn.hz[i], drawn.rate);
      QVERIFY2(std::fabs(drawn.values[i] - expected) < 1e-9 * peak,
               qPrintable(QStringLiteral("%1 Hz: %2, closed form %3")
                              .arg(drawn.hz[i])
                              .arg(drawn.values[i])
                              .arg(expected)));
    }
  }

 private slots:
  void initTestCase() { useSettingsIn(settingsDir_.path()); }

  void init() {
    QSettings().clear();
    errors_.clear();
    saveAnswer_.clear();
  }

  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // The system is shown read-only in tables of its own, not modified; its curve is the
  // closed form at the rate typed and, a decade up, at the slider's Page Up.
  void showsTheSystemReadOnlyAndDrawsTheClosedForm() {
    ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
    window.show();
    QVERIFY(window.openSpinSystem(abFile()));
    ModelPanel* panel = window.modelPanel();
    QVERIFY(panel->coupledSystem() != nullptr);
    QVERIFY(!panel->isModified());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Model: ab.toml"));

    auto* mhz = named<QLineEdit>(*panel, QStringLiteral("Spectrometer frequency"));
    QCOMPARE(mhz->text(), QStringLiteral("400"));
    QVERIFY(mhz->isReadOnly());
    QVERIFY(!named<QTableWidget>(*panel, QStringLiteral("Sites"))->isVisible());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Add site"))->isVisible());
    QVERIFY(!named<QTableWidget>(*panel, QStringLiteral("Exchange coefficients"))->isVisible());
    const QString title = named<QLabel>(*panel, QStringLiteral("Coupled system"))->text();
    QVERIFY2(title.startsWith(QStringLiteral("AB swap (read-only")), qPrintable(title));
    auto* spins = named<QTableWidget>(*panel, QStringLiteral("Coupled spins"));
    QVERIFY(spins->isVisible());
    QCOMPARE(spins->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(spins->rowCount(), 2);
    QCOMPARE(rowTexts(spins, 0), QStringList({"A", "Ha", "3", "0.1", "1"}));
    QCOMPARE(rowTexts(spins, 1), QStringList({"A", "Hb", "3.05", "0.1", "1"}));
    auto* couplings = named<QTableWidget>(*panel, QStringLiteral("Couplings"));
    QCOMPARE(couplings->rowCount(), 1);
    QCOMPARE(rowTexts(couplings, 0), QStringList({"A", "Ha", "Hb", "12", "strong"}));
    auto* exchanges = named<QTableWidget>(*panel, QStringLiteral("Exchanges"));
    QCOMPARE(exchanges->rowCount(), 1);
    QCOMPARE(rowTexts(exchanges, 0), QStringList({"within A", "Ha → Hb, Hb → Ha", "1"}));

    QVERIFY(panel->setOwnRange({QStringLiteral("3.2"), QStringLiteral("2.85"), 701}));
    panel->setRate(15.85);  // a position of the slider
    QVERIFY(settled(window));
    checkClosedForm(*panel);
    QVERIFY2(panel->statusText().startsWith(QStringLiteral("k = 15.85 s⁻¹, 701 points")),
             qPrintable(panel->statusText()));

    auto* slider = named<QSlider>(*panel, QStringLiteral("Rate"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    QCOMPARE(panel->rate(), 158.5);
    QVERIFY(settled(window));
    checkClosedForm(*panel);
    QVERIFY(!panel->isModified());
    QVERIFY(errors_.isEmpty());
  }

  // Save leaves the system's own file as written, comments and all; Save as writes TOML
  // that reads back to the same system. A coupled system is refused under another name,
  // uncoupled sites under a .toml one, and nothing is written. New brings the sites' editor
  // back; undo goes back through the opening as for any file.
  void savesAsTomlAndUndoesLikeAnyFile() {
    ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
    window.show();
    ModelPanel* panel = window.modelPanel();
    const SpinSystemValues before = panel->spinSystem();
    const QString opened = abFile();
    writeText(opened, "# a comment that Save keeps\n" + std::string(kAB));
    QVERIFY(window.openSpinSystem(opened));
    QVERIFY(panel->save());  // the file holds the system: left as written
    QCOMPARE(readBytes(opened.toStdString()), "# a comment that Save keeps\n" + std::string(kAB));

    const QString dat = dir_.filePath(QStringLiteral("ab.dat"));
    QVERIFY(!panel->saveSpinSystem(dat));
    QCOMPARE(errors_, QStringList({dat + QStringLiteral(": a coupled spin system is saved as TOML, under a name "
                                                       "ending in .toml")}));
    QVERIFY(!QFileInfo::exists(dat));

    saveAnswer_ = dir_.filePath(QStringLiteral("copy.toml"));
    QVERIFY(panel->saveAs());
    QCOMPARE(panel->spinSystemPath(), saveAnswer_);
    QVERIFY(!panel->isModified());
    const CoupledSystem saved = readCoupledSystem(saveAnswer_.toStdString());
    QCOMPARE(saved.title, std::string("AB swap"));
    QCOMPARE(saved.mhz, 400.0);
    QCOMPARE(saved.species.size(), std::size_t{1});
    const CoupledSpecies& species = saved.species[0];
    QCOMPARE(species.name, std::string("A"));
    QCOMPARE(species.population, 1.0);
    QCOMPARE(species.t2, 0.1);
    QCOMPARE(species.spins.size(), std::size_t{2});
    QCOMPARE(species.spins[0].name, std::string("Ha"));
    QCOMPARE(species.spins[0].ppm, 3.0);
    QCOMPARE(species.spins[1].name, std::string("Hb"));
    QCOMPARE(species.spins[1].ppm, 3.05);
    QCOMPARE(species.couplings.size(), std::size_t{1});
    QVERIFY(species.couplings[0].a == 0 && species.couplings[0].b == 1 && species.couplings[0].j == 12 &&
            !species.couplings[0].weak);
    QCOMPARE(saved.exchanges.size(), std::size_t{1});
    QVERIFY(saved.exchanges[0].from == 0 && saved.exchanges[0].to == 0);
    QCOMPARE(saved.exchanges[0].map, (std::vector<std::size_t>{1, 0}));
    QCOMPARE(saved.exchanges[0].coefficient, 1.0);

    errors_.clear();
    panel->newAction()->trigger();
    QVERIFY(panel->coupledSystem() == nullptr);
    QVERIFY(named<QTableWidget>(*panel, QStringLiteral("Sites"))->isVisible());
    QVERIFY(!named<QTableWidget>(*panel, QStringLiteral("Coupled spins"))->isVisible());
    QVERIFY(!named<QLineEdit>(*panel, QStringLiteral("Spectrometer frequency"))->isReadOnly());
    const QString toml = dir_.filePath(QStringLiteral("sites.toml"));
    QVERIFY(!panel->saveSpinSystem(toml));
    QCOMPARE(errors_, QStringList({toml + QStringLiteral(": a name ending in .toml is read as a coupled spin "
                                                         "system; save these uncoupled sites under another name, "
                                                         "such as spin.dat")}));
    QVERIFY(!QFileInfo::exists(toml));

    panel->undoAction()->trigger();  // New
    QVERIFY(panel->coupledSystem() != nullptr);
    QCOMPARE(panel->spinSystemPath(), saveAnswer_);
    QVERIFY(!panel->isModified());
    QVERIFY(named<QTableWidget>(*panel, QStringLiteral("Coupled spins"))->isVisible());
    panel->undoAction()->trigger();  // the opening
    QVERIFY(panel->coupledSystem() == nullptr);
    QCOMPARE(panel->spinSystem(), before);
    QVERIFY(panel->isModified());
    panel->redoAction()->trigger();
    QVERIFY(panel->coupledSystem() != nullptr);
    QCOMPARE(named<QTableWidget>(*panel, QStringLiteral("Coupled spins"))->rowCount(), 2);
    QVERIFY(settled(window));
  }

  // The system comes back at the next start as it was opened; a file that cannot be read
  // is named with its line and reason, at the start and when opened, and changes nothing.
  void theLastSystemComesBackAndBadFilesAreNamed() {
    const QString path = abFile();
    const QString broken = dir_.filePath(QStringLiteral("broken.toml"));
    {
      ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
      QVERIFY(window.openSpinSystem(path));
      window.close();
    }
    {
      ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
      ModelPanel* panel = window.modelPanel();
      QCOMPARE(panel->spinSystemPath(), path);
      QVERIFY(panel->coupledSystem() != nullptr);
      QVERIFY(!panel->isModified());
      QCOMPARE(panel->spinSystem().sites.size(), std::size_t{2});
      QCOMPARE(panel->spinSystem().mhz, 400.0);

      writeText(broken, std::string(kAB) + "colour = \"red\"\n");
      QVERIFY(!window.openSpinSystem(broken));
      QCOMPARE(errors_.size(), 1);
      QVERIFY2(errors_[0].startsWith(broken + QStringLiteral(":12")), qPrintable(errors_[0]));
      QCOMPARE(panel->spinSystemPath(), path);
      QVERIFY(!panel->isModified());
      window.close();
    }
    QSettings().setValue(viewer_settings::kSpinSystemFile, broken);
    ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
    QCOMPARE(window.modelPanel()->spinSystemPath(), QString());
    QVERIFY(window.modelPanel()->coupledSystem() == nullptr);
    const QString status = window.modelPanel()->statusText();
    QVERIFY2(status.startsWith(QStringLiteral("The last spin system cannot be opened: ") + broken +
                               QStringLiteral(":12")),
             qPrintable(status));
  }

  // The panel's rate fit fits the coupled model: on the AB closed form at 40 s^-1, scaled
  // by 2.5 on a baseline of 4, it lands on 40 from the slider's 10.
  void rateFitFitsTheCoupledModel() {
    std::string points;
    int count = 0;
    for (int i = 0; i <= 480; ++i, ++count) {
      const double nu = 1150 + 0.25 * i;
      points += exact(nu) + ", " + exact(2.5 * abValue(nu, 40) + 4) + "\n";
    }
    const QString spectrum = dir_.filePath(QStringLiteral("ab.jdx"));
    writeText(spectrum, "##TITLE= AB at 40 s-1\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n"
                        "##.OBSERVE FREQUENCY= 400\n##.OBSERVE NUCLEUS= ^1H\n"
                        "##XUNITS= HZ\n##YUNITS= ARBITRARY UNITS\n##XFACTOR= 1\n##YFACTOR= 1\n##NPOINTS= " +
                            std::to_string(count) + "\n##XYPOINTS= (XY..XY)\n" + points + "##END=\n");

    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    window.addFiles({spectrum});
    QVERIFY(window.openSpinSystem(abFile()));
    ModelPanel* panel = window.modelPanel();
    panel->setRate(10);
    QVERIFY(settled(window));
    QCOMPARE(panel->drawnCurve().overSpectrum, QStringLiteral("ab.jdx"));
    PanelRateFit* fit = panel->rateFit();
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !fit->running(); }, kPatience));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY(fit->lastOutcome() && fit->lastOutcome()->end == PanelRateFitOutcome::End::Fitted);
    const RateFitResult& result = fit->lastOutcome()->result;
    QVERIFY(fit->lastOutcome()->request.system.coupled != nullptr);
    QVERIFY2(std::fabs(result.rate.value / 40 - 1) < 1e-6, qPrintable(QString::number(result.rate.value)));
    QVERIFY(std::fabs(result.scale.value / 2.5 - 1) < 1e-6 && std::fabs(result.baseline.value - 4) < 1e-6);
    QVERIFY(std::fabs(panel->rate() / 40 - 1) < 1e-5);
    QVERIFY(panel->coupledSystem() != nullptr);
  }

  // The Series tab fits the coupled model: three spectra of the AB closed form at rates of
  // the Eyring equation (65 kJ/mol, 0 J/(mol K): about 4, 30 and 160 s^-1), with 0.5 % noise,
  // give back each rate within a tenth.
  void seriesFitFitsTheCoupledModel() {
    constexpr double dH = 65000, kB = 1.380649e-23, h = 6.62607015e-34, R = 8.314462618;
    const std::vector<double> temperatures = {280, 300, 320};
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    QStringList files;
    std::vector<double> rates;
    for (const double T : temperatures) {
      const double k = kB * T / h * std::exp(-dH / (R * T));
      rates.push_back(k);
      double peak = 0;
      for (int i = 0; i <= 480; ++i) peak = std::max(peak, abValue(1150 + 0.25 * i, k));
      std::string points;
      for (int i = 0; i <= 480; ++i) {
        const double nu = 1150 + 0.25 * i;
        points += exact(nu) + ", " + exact(abValue(nu, k) + 0.005 * peak * noise(random)) + "\n";
      }
      files << dir_.filePath(QStringLiteral("T%1.jdx").arg(T));
      writeText(files.back(), "##TITLE= AB\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n"
                              "##.OBSERVE FREQUENCY= 400\n##.OBSERVE NUCLEUS= ^1H\n##$TE= " +
                                  exact(T) +
                                  "\n##XUNITS= HZ\n##YUNITS= ARBITRARY UNITS\n##XFACTOR= 1\n##YFACTOR= 1\n"
                                  "##NPOINTS= 481\n##XYPOINTS= (XY..XY)\n" +
                                  points + "##END=\n");
    }

    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    QVERIFY(window.openSpinSystem(abFile()));
    window.addFiles(files);
    window.seriesPanel()->show();
    window.show();
    SeriesPanel* series = window.seriesPanel();
    QTest::mouseClick(named<QPushButton>(*series, QStringLiteral("Fit series")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !series->isFitting(); }, kPatience));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY(series->lastFit() != nullptr);
    auto* results = named<QTableWidget>(*series, QStringLiteral("Series results"));
    QCOMPARE(results->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      const double fitted = results->item(row, SeriesPanel::ResultRate)->text().toDouble();
      const double truth = rates[static_cast<std::size_t>(row)];
      QVERIFY2(std::fabs(fitted / truth - 1) < 0.1,
               qPrintable(QStringLiteral("row %1: %2, truth %3").arg(row).arg(fitted).arg(truth)));
    }
  }

  // A system too large to compute in moments shows its progress and a Cancel, which stops
  // it: the status says so, no curve is drawn, and the panel goes on to the next system.
  void cancelStopsALongComputation() {
    ViewerWindow window({}, false, QSize(500, 700), recordingDialogs());
    window.show();
    ModelPanel* panel = window.modelPanel();
    const QString seven = dir_.filePath(QStringLiteral("seven.toml"));
    writeText(seven, sevenSpins());
    QVERIFY(window.openSpinSystem(seven));
    QCOMPARE(named<QTableWidget>(*panel, QStringLiteral("Coupled spins"))->rowCount(), 7);
    auto* cancel = named<QPushButton>(*panel, QStringLiteral("Cancel model curve"));
    QVERIFY(QTest::qWaitFor([&] { return cancel->isVisible(); }, kPatience));
    QVERIFY2(panel->statusText().startsWith(QStringLiteral("Computing the model curve… ")),
             qPrintable(panel->statusText()));
    QVERIFY(!panel->modelUpToDate());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(settled(window));
    QVERIFY2(panel->statusText().startsWith(QStringLiteral("Model curve cancelled at ")),
             qPrintable(panel->statusText()));
    QVERIFY(!cancel->isVisible());
    QVERIFY(panel->drawnCurve().values.empty());
    QVERIFY(window.chart()->modelSeries() == nullptr || window.chart()->modelSeries()->points().isEmpty());

    QVERIFY(window.openSpinSystem(abFile()));
    QVERIFY(panel->setOwnRange({QStringLiteral("3.2"), QStringLiteral("2.85"), 701}));
    QVERIFY(settled(window));
    checkClosedForm(*panel);
    QVERIFY(errors_.isEmpty());
  }
};

QTEST_MAIN(CoupledPanelTest)
#include "coupled_panel_test.moc"
