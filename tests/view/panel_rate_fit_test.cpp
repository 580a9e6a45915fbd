// The model panel's Fit on the offscreen platform, driven through its buttons: a synthetic
// two-site spectrum written from the closed form lands on its rate, with ΔG‡ at the
// temperature the file records and a residual strip of measured − fitted; zoomed in, only
// the points shown are fitted, with the extras chosen; the noisy example lands within a
// few standard errors of the rate it was made with; Cancel stops a long fit within a
// second and leaves everything as it was; a fit that cannot start says why.

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "view/viewer_window.h"
#include "two_site_fixture.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

// How long a test waits for a fit to end, and a cancelled fit may take to end (one model
// evaluation); limits, not measurements. ThreadSanitizer's instrumentation makes the fits
// many times slower.
#if defined(__SANITIZE_THREAD__)
constexpr int kPatience = 600000;
constexpr int kCancelPatience = 20000;
#else
constexpr int kPatience = 30000;
constexpr int kCancelPatience = 1000;
#endif


// Returns dG in kJ/mol at T for the rate k: R T ln(kB T / (h k)), with the SI's constants.
double eyringFreeEnergy(double T, double k) {
  const long double kB = 1.380649e-23L, h = 6.62607015e-34L, R = 6.02214076e23L * kB;
  return static_cast<double>(R * T * std::log(kB * T / (h * k)) / 1000);
}

}  // namespace

class PanelRateFitTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir settingsDir_;
  QTemporaryDir dir_;
  QStringList errors_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [](QWidget*, const QString&) { return QStringList(); };
    dialogs.choosePictureFile = [](QWidget*) { return QString(); };
    return dialogs;
  }

  QString twoSiteFile() {
    const QString path = dir_.filePath(QStringLiteral("two.dat"));
    writeText(path, kTwoSites);
    return path;
  }

  // The two-site spectrum at 300 s^-1, scaled by 2.5 on a baseline of 4, from 1100 to
  // 1500 Hz in steps of 0.5 Hz, as a JCAMP-DX file of (x, y) pairs in Hz at 400 MHz that
  // records 250 K as TopSpin does.
  QString twoSiteSpectrum() {
    std::string points;
    int count = 0;
    for (int i = 0; i <= 800; ++i, ++count) {
      const double nu = 1100 + 0.5 * i;
      points += exact(nu) + ", " + exact(2.5 * twoSiteValue(nu, 300) + 4) + "\n";
    }
    const QString path = dir_.filePath(QStringLiteral("two-sites.jdx"));
    writeText(path,
              "##TITLE= two sites at 300 s-1\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n"
              "##.OBSERVE FREQUENCY= 400\n##.OBSERVE NUCLEUS= ^1H\n##$TE= 250\n"
              "##XUNITS= HZ\n##YUNITS= ARBITRARY UNITS\n##XFACTOR= 1\n##YFACTOR= 1\n##NPOINTS= " +
                  std::to_string(count) + "\n##XYPOINTS= (XY..XY)\n" + points + "##END=\n");
    return path;
  }

  static void clickFit(ModelPanel* panel) {
    auto* button = named<QPushButton>(*panel, QStringLiteral("Fit"));
    QVERIFY(button != nullptr && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }

 private slots:
  void initTestCase() { useSettingsIn(settingsDir_.path()); }

  void init() {
    QSettings().clear();
    errors_.clear();
  }

  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // From the slider's 100 s^-1 the fit lands on 300; the slider follows, the result
  // gives ΔG‡ at the file's 250 K, and the strip shows measured − fitted under the chart.
  // Zoomed in, only the points shown are fitted, with the shift and phase asked for.
  void fitLandsOnTheRateOfASyntheticSpectrum() {
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    window.addFiles({twoSiteSpectrum()});
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    PanelRateFit* fit = panel->rateFit();
    panel->setRate(100);
    QVERIFY(!window.residualStrip()->isVisible());

    clickFit(panel);
    QVERIFY(fit->running());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Fit"))->isEnabled());
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Cancel"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kPatience);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QVERIFY(fit->lastOutcome() && fit->lastOutcome()->end == PanelRateFitOutcome::End::Fitted);
    const RateFitResult& result = fit->lastOutcome()->result;
    QVERIFY2(result.converged, result.solverMessage.c_str());
    QVERIFY2(std::fabs(result.rate.value / 300 - 1) < 1e-6, qPrintable(QString::number(result.rate.value)));
    QCOMPARE(result.points, std::size_t{801});
    // The slider takes the rate to six digits.
    QVERIFY(std::fabs(panel->rate() / result.rate.value - 1) < 1e-5);
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Fit"))->isEnabled());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Cancel"))->isEnabled());

    const QString shown = fit->resultText();
    QVERIFY2(shown.startsWith(QStringLiteral("k = 300 ± ")), qPrintable(shown));
    const QString dG = QString::number(eyringFreeEnergy(250, result.rate.value), 'g', 6);
    QVERIFY2(shown.contains(QStringLiteral("ΔG‡ = %1 ± ").arg(dG)), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral(" kJ/mol at 250 K")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("RMS residual ")), qPrintable(shown));
    QCOMPARE(named<QLabel>(*panel, QStringLiteral("Fit result"))->text(), shown);
    // A screen reader finds the result by its name and reads it as its value, and reads the
    // slider's value as the rate in s^-1.
    QAccessibleInterface* readResult =
        QAccessible::queryAccessibleInterface(named<QLabel>(*panel, QStringLiteral("Fit result")));
    QVERIFY(readResult != nullptr);
    QCOMPARE(readResult->text(QAccessible::Name), QStringLiteral("Fit result"));
    QCOMPARE(readResult->text(QAccessible::Value), shown);
    QAccessibleInterface* readSlider =
        QAccessible::queryAccessibleInterface(named<QSlider>(*panel, QStringLiteral("Rate")));
    QVERIFY(readSlider != nullptr && readSlider->valueInterface() != nullptr);
    QCOMPARE(readSlider->text(QAccessible::Value),
             RateControl::rateText(panel->rate()) + QStringLiteral(" s⁻¹"));
    QCOMPARE(readSlider->valueInterface()->currentValue().toDouble(), panel->rate());
    // The spectrum box is named for what it chooses, not after the spectrum chosen.
    QAccessibleInterface* readSpectrum =
        QAccessible::queryAccessibleInterface(named<QComboBox>(*panel, QStringLiteral("Spectrum")));
    QVERIFY(readSpectrum != nullptr);
    QCOMPARE(readSpectrum->text(QAccessible::Name), QStringLiteral("Spectrum"));
    QCOMPARE(readSpectrum->text(QAccessible::Value), QStringLiteral("two-sites.jdx"));

    // The strip: measured − (a S(k) + b) at every point, on the chart's axis (ppm here).
    ResidualStrip* strip = window.residualStrip();
    QVERIFY(strip->isVisible());
    const QList<QPointF> residuals = strip->residualSeries()->points();
    QCOMPARE(residuals.size(), 801);
    const double a = result.scale.value, b = result.baseline.value;
    for (int i = 0; i < residuals.size(); ++i) {
      const double nu = 1100 + 0.5 * i;
      QVERIFY(std::fabs(residuals[i].x() - nu / 400) < 1e-12);
      const double expected =
          (2.5 * twoSiteValue(nu, 300) + 4) - (a * twoSiteValue(nu, result.rate.value) + b);
      QVERIFY2(std::fabs(residuals[i].y() - expected) < 1e-6, qPrintable(QString::number(nu)));
    }

    // Zoomed to 3.4 to 3.6 ppm: the strip follows the axis, the fit takes those points.
    PlotRange range = window.chart()->visibleRange();
    range.xMin = 3.3999;
    range.xMax = 3.6001;
    window.chart()->setVisibleRange(range);
    QCOMPARE(strip->frequencyAxis()->min(), 3.3999);
    QCOMPARE(strip->frequencyAxis()->max(), 3.6001);
    named<QCheckBox>(*panel, QStringLiteral("Shift"))->setChecked(true);
    named<QCheckBox>(*panel, QStringLiteral("Phase"))->setChecked(true);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kPatience);
    const RateFitResult& zoomed = fit->lastOutcome()->result;
    QCOMPARE(zoomed.points, std::size_t{161});  // 1360 to 1440 Hz
    QVERIFY(zoomed.shift && zoomed.phase && !zoomed.width);
    QVERIFY(std::fabs(zoomed.shift->value) < 1e-6 && std::fabs(zoomed.phase->value) < 1e-6);
    QVERIFY(std::fabs(zoomed.rate.value / 300 - 1) < 1e-6);
    QVERIFY(fit->resultText().contains(QStringLiteral("\nphase = ")));
    QCOMPARE(strip->residualSeries()->points().size(), 161);
  }

  // A result fitted with another spin system or other free extras says it is stale, greyed,
  // until the next fit; the rate the fit sets, or one set after it, leaves it as it is.
  void resultsAreMarkedStaleAfterAnEdit() {
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    window.addFiles({twoSiteSpectrum()});
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    PanelRateFit* fit = panel->rateFit();
    auto* label = named<QLabel>(*panel, QStringLiteral("Fit result"));
    const QString fresh = QStringLiteral("(stale: ");
    panel->setRate(100);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kPatience);
    const QString shown = fit->resultText();
    QVERIFY(shown.startsWith(QStringLiteral("k = 300 ± ")) && !shown.contains(fresh));
    panel->setRate(500);
    QCOMPARE(fit->resultText(), shown);

    SpinSystemValues edited = panel->spinSystem();
    edited.sites[0].T2 = 0.2;
    panel->setSpinSystem(edited);
    QCOMPARE(fit->resultText(), shown + QStringLiteral("\n(stale: the spin system changed)"));
    QVERIFY(label->styleSheet().contains(QStringLiteral("gray")));
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Value), fit->resultText());
    // An undo changes the system again; one mark, the newest reason.
    panel->undoAction()->trigger();
    QCOMPARE(fit->resultText(), shown + QStringLiteral("\n(stale: the spin system changed)"));
    named<QCheckBox>(*panel, QStringLiteral("Width"))->setChecked(true);
    QCOMPARE(fit->resultText(), shown + QStringLiteral("\n(stale: the free extras changed)"));

    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kPatience);
    QVERIFY2(!fit->resultText().contains(fresh), qPrintable(fit->resultText()));
    QVERIFY(label->styleSheet().isEmpty());
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
  }

  // The example's noisy spectrum (two columns, Hz) was made at 300 s^-1 with 1 % noise.
  void fitLandsOnTheNoisyExample() {
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    const QString examples = qEnvironmentVariable("VORLAMM_EXAMPLES");
    window.addFiles({examples + QStringLiteral("/two_site_noisy.txt")});
    QVERIFY(window.openSpinSystem(examples + QStringLiteral("/two_site_coalescence.dat")));
    ModelPanel* panel = window.modelPanel();
    panel->setRate(100);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->rateFit()->running(), kPatience);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    const RateFitResult& result = panel->rateFit()->lastOutcome()->result;
    QVERIFY(result.converged && result.rate.error);
    QVERIFY2(std::fabs(result.rate.value - 300) < 4 * *result.rate.error,
             qPrintable(QStringLiteral("%1 ± %2").arg(result.rate.value).arg(*result.rate.error)));
    QVERIFY(*result.rate.error < 0.05 * 300);
    QVERIFY(std::fabs(result.scale.value / 2.5 - 1) < 0.05);
    QVERIFY2(panel->rateFit()->resultText().contains(QStringLiteral("ΔG‡: two_site_noisy.txt records no "
                                                                    "temperature")),
             qPrintable(panel->rateFit()->resultText()));
    QVERIFY(window.residualStrip()->isVisible());
  }

  // A 14-site fit on 60000 points from far off is cancelled at its first iteration: it
  // stops within a second (longer under ThreadSanitizer), the rate, the result and the strip stay as they
  // were, and the next fit (zoomed to a few hundred points) runs to its end.
  void cancelStopsALongFitAndLeavesThePanelUsable() {
    const QString examples = qEnvironmentVariable("VORLAMM_EXAMPLES");
    const QString measured = dir_.filePath(QStringLiteral("fourteen.txt"));
    {
      // Lorentzian lines at the sites' frequencies with a little seeded noise, in Hz.
      const double sites[] = {0.85, 1.30, 1.72, 2.05, 2.48, 2.90, 3.35,
                              3.80, 4.22, 4.75, 5.30, 6.10, 7.05, 7.90};
      std::mt19937 random(5);
      std::normal_distribution<double> noise(0, 0.01);
      std::string text;
      for (int i = 0; i < 60000; ++i) {
        const double nu = 0.06 * i;
        double y = noise(random);
        for (double ppm : sites) y += 1 / (1 + std::pow((nu - 400 * ppm) / 3, 2));
        text += exact(nu) + " " + exact(y) + "\n";
      }
      writeText(measured, text);
    }
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    window.addFiles({measured});
    QVERIFY(window.openSpinSystem(examples + QStringLiteral("/fourteen_sites.dat")));
    ModelPanel* panel = window.modelPanel();
    PanelRateFit* fit = panel->rateFit();
    panel->setRate(0.01);
    for (const char* extra : {"Shift", "Width", "Phase"})
      named<QCheckBox>(*panel, QString::fromLatin1(extra))->setChecked(true);

    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(fit->progressText().startsWith(QStringLiteral("Iteration ")), kPatience);
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Cancel")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kCancelPatience);
    QCOMPARE(fit->progressText(), QStringLiteral("Fit cancelled"));
    QVERIFY(fit->lastOutcome() && fit->lastOutcome()->end == PanelRateFitOutcome::End::Cancelled);
    QCOMPARE(panel->rate(), 0.01);
    QCOMPARE(fit->resultText(), QString());
    QVERIFY(!window.residualStrip()->isVisible());
    QVERIFY(errors_.isEmpty());
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Fit"))->isEnabled());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Cancel"))->isEnabled());

    PlotRange range = window.chart()->visibleRange();
    range.xMin = 1299.99;  // 1300.02 to 1329.96 Hz
    range.xMax = 1330.01;
    window.chart()->setVisibleRange(range);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!fit->running(), kPatience);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QVERIFY(fit->lastOutcome()->end == PanelRateFitOutcome::End::Fitted);
    QCOMPARE(fit->lastOutcome()->result.points, std::size_t{500});
    QVERIFY(std::fabs(panel->rate() / fit->lastOutcome()->result.rate.value - 1) < 1e-5);
    QVERIFY(window.residualStrip()->isVisible());
  }

  // The rate is undone one change at a time, a drag of the slider as one change and the
  // rate a fit found as one, each redrawing the model at its rate; none marks the spin
  // system modified, and opening the file shown again adds no step. Quit does not ask to save.
  void rateAndFitAreUndoneOneStepEach() {
    ViewerDialogs dialogs = recordingDialogs();
    QStringList asked;
    dialogs.askToSaveChanges = [&](QWidget*, const QString& name) {
      asked << name;
      return UnsavedChoice::Cancel;
    };
    ViewerWindow window({}, false, QSize(900, 700), dialogs);
    window.show();
    window.addFiles({twoSiteSpectrum()});
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    QVERIFY(!panel->isModified());
    const QString opened = panel->undoAction()->text();
    QCOMPARE(opened, QStringLiteral("&Undo Open two.dat"));
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    QCOMPARE(panel->undoAction()->text(), opened);

    panel->setRate(100);
    auto* slider = named<QSlider>(*panel, QStringLiteral("Rate"));
    slider->setSliderDown(true);
    for (const int steps : {1, 2, 3}) slider->setValue(RateSlider::positionOf(100) + steps);
    slider->setSliderDown(false);
    const double dragged = RateSlider::rateAt(RateSlider::positionOf(100) + 3);
    QCOMPARE(panel->rate(), dragged);
    auto* field = named<QLineEdit>(*panel, QStringLiteral("Rate value"));
    QVERIFY(field != nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("250"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(panel->rate(), 250.0);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->rateFit()->running(), kPatience);
    QVERIFY(std::fabs(panel->rate() / 300 - 1) < 1e-5);
    const double fitted = panel->rate();
    QCOMPARE(panel->undoAction()->text(), QStringLiteral("&Undo Fit rate to two-sites.jdx"));
    QVERIFY(!panel->isModified());

    for (const double before : {250.0, dragged, 100.0}) {
      panel->undoAction()->trigger();
      QCOMPARE(panel->rate(), before);
      QCOMPARE(slider->value(), RateSlider::positionOf(before));
      QTRY_VERIFY(panel->modelUpToDate());
      QCOMPARE(panel->drawnCurve().rate, before);
      QVERIFY(!panel->isModified());
    }
    for (int i = 0; i < 3; ++i) panel->redoAction()->trigger();
    QCOMPARE(panel->rate(), fitted);
    QVERIFY(!panel->isModified());
    QVERIFY(window.close());
    QVERIFY(asked.isEmpty());
    QVERIFY(errors_.isEmpty());
  }

  // A settings file of an earlier viewer kept the extras under keys made of the check
  // boxes' labels: they are read once, the boxes show them, and they are written under the
  // fixed keys, the old ones gone. A value under a fixed key wins over an old one.
  void extrasOfAnEarlierViewerAreKept() {
    {
      QSettings earlier;
      earlier.setValue(QStringLiteral("workbench/fitFreeShift"), true);
      earlier.setValue(QStringLiteral("workbench/fitFreeWidth"), false);
      earlier.setValue(QStringLiteral("workbench/fitFreePhase"), true);
      earlier.setValue(QStringLiteral("workbench/rateFit/freePhase"), false);
    }
    {
      ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
      ModelPanel* panel = window.modelPanel();
      QVERIFY(named<QCheckBox>(*panel, QStringLiteral("Shift"))->isChecked());
      QVERIFY(!named<QCheckBox>(*panel, QStringLiteral("Width"))->isChecked());
      QVERIFY(!named<QCheckBox>(*panel, QStringLiteral("Phase"))->isChecked());
    }
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    for (const char* line :
         {"rateFit\\freeShift=true", "rateFit\\freeWidth=false", "rateFit\\freePhase=false"})
      QVERIFY2(written.contains(QString::fromLatin1(line)), qPrintable(written));
    QVERIFY2(!written.contains(QStringLiteral("fitFree")), qPrintable(written));
  }

  // The extras chosen come back in a new window; Fit and Cancel are in the menu with keys.
  void extrasAndActionsAreKept() {
    {
      ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
      ModelPanel* panel = window.modelPanel();
      named<QCheckBox>(*panel, QStringLiteral("Width"))->setChecked(true);
      named<QCheckBox>(*panel, QStringLiteral("Phase"))->setChecked(true);
    }
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    ModelPanel* panel = window.modelPanel();
    QVERIFY(!named<QCheckBox>(*panel, QStringLiteral("Shift"))->isChecked());
    QVERIFY(named<QCheckBox>(*panel, QStringLiteral("Width"))->isChecked());
    QVERIFY(named<QCheckBox>(*panel, QStringLiteral("Phase"))->isChecked());
    PanelRateFit* fit = panel->rateFit();
    QCOMPARE(fit->fitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QCOMPARE(fit->cancelAction()->shortcut(), QKeySequence(QKeySequence::Cancel));
    QVERIFY(fit->fitAction()->isEnabled() && !fit->cancelAction()->isEnabled());
    QStringList menu;
    for (QAction* action : window.menuBar()->actions()) {
      if (action->text() != QStringLiteral("F&it")) continue;
      for (QAction* item : action->menu()->actions()) menu << item->text();
    }
    QCOMPARE(menu, (QStringList{QStringLiteral("&Fit rate"), QStringLiteral("&Cancel fit")}));
  }

  // Without a spectrum, or with too few points shown, Fit says why and starts nothing; a
  // model that fails ends the fit with the spectrum's name and the reason.
  void aFitThatCannotStartSaysWhy() {
    ViewerWindow window({}, false, QSize(900, 700), recordingDialogs());
    window.show();
    QVERIFY(window.openSpinSystem(twoSiteFile()));
    ModelPanel* panel = window.modelPanel();
    clickFit(panel);
    QVERIFY(!panel->rateFit()->running());
    QCOMPARE(errors_, QStringList{QStringLiteral("Fit needs a measured spectrum: open one, then press Fit")});
    QCOMPARE(panel->rateFit()->progressText(),
             QStringLiteral("Fit failed: Fit needs a measured spectrum: open one, then press Fit"));

    // Three points lie within 3.5 ± 0.0013 ppm: the rate, scale and baseline need four.
    errors_.clear();
    window.addFiles({twoSiteSpectrum()});
    PlotRange range = window.chart()->visibleRange();
    range.xMin = 3.4987;
    range.xMax = 3.5013;
    window.chart()->setVisibleRange(range);
    clickFit(panel);
    QVERIFY(!panel->rateFit()->running());
    QCOMPARE(errors_, QStringList{QStringLiteral(
                          "two-sites.jdx: the range shown holds 3 of its points; the fit needs at least 4")});
    QVERIFY(!panel->rateFit()->lastOutcome());
    QVERIFY(!window.residualStrip()->isVisible());

    // A site with T2 = 0 has no finite model: the fit ends failed, naming the spectrum.
    errors_.clear();
    window.chart()->showAll();
    SpinSystemValues broken = panel->spinSystem();
    broken.sites[1].T2 = 0;
    panel->setSpinSystem(broken);
    panel->setRate(100);
    clickFit(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->rateFit()->running(), kPatience);
    QVERIFY(panel->rateFit()->lastOutcome()->end == PanelRateFitOutcome::End::Failed);
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(
        errors_[0].startsWith(QStringLiteral("two-sites.jdx: the fit failed: the arithmetic failed with ")),
        qPrintable(errors_[0]));
    QCOMPARE(panel->rateFit()->progressText(), QStringLiteral("Fit failed: ") + errors_[0]);
    QCOMPARE(panel->rate(), 100.0);
    QCOMPARE(panel->rateFit()->resultText(), QString());
    QVERIFY(!window.residualStrip()->isVisible());
  }
};

QTEST_MAIN(PanelRateFitTest)
#include "panel_rate_fit_test.moc"
