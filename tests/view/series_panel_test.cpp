// The workbench's series panel on the offscreen platform, driven through its real widgets:
// a synthetic series written as files at known temperatures (from a known ΔH‡ and ΔS‡,
// tests/series_synthetic.h) is fitted from the temperatures typed into the table and
// lands on the truth, the results table and the Eyring tab are filled, Cancel leaves the
// results of the last fit, the exports write what vorlamm-fit series reports, and every
// problem gets a message naming the file and the reason.

#include "view/series_panel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QScatterSeries>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "series_synthetic.h"
#include "test_support.h"
#include "spectra/jcamp_writer.h"
#include "view/viewer_settings.h"
#include "view/viewer_window.h"
#include "widget_testing.h"

using namespace vorlamm;
using namespace vorlamm::view_testing;

namespace {

// How long a test waits for a fit; a limit, not a measurement.
constexpr int kPatience = 120000;

// The series: four spectra from ΔH‡ = 60 kJ/mol and ΔS‡ = 5 J/(mol K) around coalescence.
const std::vector<double> kTemperatures = {280, 295, 310, 325};
constexpr double kTrueDH = 60, kTrueDS = 5;
constexpr int kReplicates = 3;

// Writes a spectrum of the series as JCAMP-DX, which records its temperature.
void writeJcamp(const QString& path, const SeriesSpectrum& s) {
  Spectrum spectrum;
  spectrum.name = QFileInfo(path).completeBaseName().toStdString();
  spectrum.x = s.frequencies;
  spectrum.y = s.values;
  spectrum.mhz = 400;
  spectrum.temperature = s.temperature;
  writeJcampFile(spectrum, path.toStdString());
}

// Writes two columns, Hz and intensity, to full precision.
void writeColumns(const QString& path, const SeriesSpectrum& s) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  char line[64];
  for (std::size_t p = 0; p < s.values.size(); ++p) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", s.frequencies[p], s.values[p]);
    out << line;
  }
}

// The spin system of series_synthetic.h as the model panel holds it.
SpinSystemValues twoSiteValues() { return {400, {{3.0, 0.4, 0.1}, {3.5, 0.6, 0.1}}, {1.0}}; }

QStringList columnTexts(const QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row)
    texts << (table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
  return texts;
}

QStringList tableTexts(const QTableWidget* table) {
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column) texts += columnTexts(table, column);
  return texts;
}

template <class Series>
Series* seriesNamed(QChart* chart, const QString& name) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->name() == name) return qobject_cast<Series*>(series);
  }
  return nullptr;
}

// Returns the value and error of "label = value ± error" in a text, NaN where there is none.
std::pair<double, double> valueAndError(const QString& text, const QString& label) {
  const QRegularExpression pattern(QRegularExpression::escape(label) +
                                   QStringLiteral(" = ([-0-9.e+]+) ± ([-0-9.e+]+)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return {std::nan(""), std::nan("")};
  return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

// Returns whether all of `widget` lies within `window`'s visible area: shown, and not cut
// by the window's edge or by any scroll area or panel it lies in.
bool wholeInView(const QWidget* widget, const QWidget* window) {
  QRect area = widget->rect();
  if (area.isEmpty()) return false;
  for (const QWidget* w = widget; w != window; w = w->parentWidget()) {
    if (w == nullptr || !w->isVisible() || w->parentWidget() == nullptr) return false;
    area.translate(w->pos());
    if (!w->parentWidget()->rect().contains(area)) return false;
  }
  return true;
}

// Splits a CSV line as RFC 4180 reads it: a field in quotes may hold commas, and "" in it
// is one quote.
QStringList csvFields(const QString& line) {
  QStringList fields(QString{});
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
      fields.back() += c;
      ++i;
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (c == QLatin1Char(',') && !quoted) {
      fields << QString();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

class SeriesPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir settingsDir_;
  QTemporaryDir dir_;
  QStringList errors_;
  QString reportAnswer_;
  QString pictureAnswer_;
  QString openListAnswer_;
  QString saveListAnswer_;
  QStringList seriesFiles_;
  // The window of the series fitted once and shared by the tests that read its results.
  std::unique_ptr<ViewerWindow> fitted_;

  ViewerDialogs recordingDialogs() {
    ViewerDialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& text) { errors_ << text; };
    dialogs.chooseFilesToOpen = [](QWidget*, const QString&) { return QStringList(); };
    dialogs.choosePictureFile = [](QWidget*) { return QString(); };
    dialogs.chooseSeriesReportFile = [this](QWidget*, const QString&) { return reportAnswer_; };
    dialogs.chooseSeriesPictureFile = [this](QWidget*, const QString&, const QString&) {
      return pictureAnswer_;
    };
    dialogs.chooseSeriesListToOpen = [this](QWidget*, const QString&) { return openListAnswer_; };
    dialogs.chooseSeriesListToSave = [this](QWidget*, const QString&) { return saveListAnswer_; };
    return dialogs;
  }

  // A window showing the series' files with the two-site system in the model panel.
  std::unique_ptr<ViewerWindow> seriesWindow(const QStringList& files) {
    auto window = std::make_unique<ViewerWindow>(PlotSettings{}, false, QSize(400, 300), recordingDialogs());
    window->modelPanel()->setSpinSystem(twoSiteValues());
    window->addFiles(files);
    window->seriesPanel()->show();
    window->show();
    return window;
  }

  static bool fitEnds(const SeriesPanel& panel) {
    return QTest::qWaitFor([&] { return !panel.isFitting(); }, kPatience);
  }

 private slots:
  void initTestCase() {
    useSettingsIn(settingsDir_.path());
    QSettings().clear();

    // Three spectra as two-column text, which records no temperature, and the last as
    // JCAMP-DX, which records it.
    series_test::SeriesTruth truth;
    truth.dH = kTrueDH;
    truth.dS = kTrueDS;
    truth.temperatures = kTemperatures;
    const std::vector<SeriesSpectrum> series = series_test::makeSeries(series_test::twoSites(), truth);
    for (std::size_t i = 0; i < series.size(); ++i) {
      const QString stem = QStringLiteral("T%1").arg(kTemperatures[i]);
      if (i + 1 < series.size()) {
        seriesFiles_ << dir_.filePath(stem + QStringLiteral(".txt"));
        writeColumns(seriesFiles_.back(), series[i]);
      } else {
        Spectrum spectrum;
        spectrum.name = stem.toStdString();
        spectrum.x = series[i].frequencies;
        spectrum.y = series[i].values;
        spectrum.mhz = 400;
        spectrum.temperature = kTemperatures[i];
        seriesFiles_ << dir_.filePath(stem + QStringLiteral(".jdx"));
        writeJcampFile(spectrum, seriesFiles_.back().toStdString());
      }
    }

    fitted_ = seriesWindow(seriesFiles_);
    SeriesPanel* panel = fitted_->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 4);
    // The data's temperature is shown; the others are typed where the data has none.
    QVERIFY(std::fabs(table->item(3, SeriesPanel::TemperatureColumn)->text().toDouble() - 325) < 1e-9);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(table->item(row, SeriesPanel::TemperatureColumn)->text(), QString());
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
    }
    QCOMPARE(columnTexts(table, SeriesPanel::TemperatureColumn),
             QStringList({QStringLiteral("280"), QStringLiteral("295"), QStringLiteral("310"),
                          QStringLiteral("325")}));
    auto* count = named<QSpinBox>(*panel, QStringLiteral("Monte-Carlo count"));
    count->selectAll();
    QTest::keyClicks(count, QString::number(kReplicates));
    QCOMPARE(count->value(), kReplicates);

    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit series")), Qt::LeftButton);
    QVERIFY(panel->isFitting());
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Cancel"))->isEnabled());
    QVERIFY(fitEnds(*panel));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY(panel->lastFit() != nullptr);
  }

  void init() { errors_.clear(); }

  void cleanupTestCase() {
    fitted_.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  // The results table holds each spectrum's temperature and rates near the Eyring
  // equation's, the summary ΔH‡ and ΔS‡ near the truth, and the progress line the
  // Monte-Carlo replicates done.
  void fitFillsResultsNearTheTruth() {
    SeriesPanel* panel = fitted_->seriesPanel();
    auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
    QVERIFY(results != nullptr);
    QCOMPARE(results->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
      const double T = kTemperatures[static_cast<std::size_t>(row)];
      const double k = series_test::eyringRate(kTrueDH, kTrueDS, T);
      QCOMPARE(results->item(row, SeriesPanel::ResultTemperature)->text().toDouble(), T);
      for (const int column : {SeriesPanel::ResultRate, SeriesPanel::ResultSingleRate}) {
        const double fitted = results->item(row, column)->text().toDouble();
        QVERIFY2(std::fabs(fitted / k - 1) < 0.1,
                 qPrintable(
                     QStringLiteral("T %1, column %2: %3, truth %4").arg(T).arg(column).arg(fitted).arg(k)));
        QVERIFY(results->item(row, column + 1)->text().toDouble() > 0);  // its σ
      }
      QVERIFY(results->item(row, SeriesPanel::ResultRms)->text().toDouble() > 0);
    }
    QCOMPARE(results->item(0, SeriesPanel::ResultFile)->text(), QStringLiteral("T280.txt"));

    const QString summary = panel->summaryText();
    QAccessibleInterface* readSummary =
        QAccessible::queryAccessibleInterface(named<QLabel>(*panel, QStringLiteral("Series summary")));
    QVERIFY(readSummary != nullptr);
    QCOMPARE(readSummary->text(QAccessible::Value), summary);
    // Within four of their standard errors of the truth, which the noise of the series
    // (1 % of the peak) keeps small.
    const auto [dH, dHError] = valueAndError(summary, QStringLiteral("ΔH‡"));
    const auto [dS, dSError] = valueAndError(summary, QStringLiteral("ΔS‡"));
    QVERIFY2(dHError > 0 && dHError < 1 && std::fabs(dH - kTrueDH) < 4 * dHError, qPrintable(summary));
    QVERIFY2(dSError > 0 && dSError < 3 && std::fabs(dS - kTrueDS) < 4 * dSError, qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Monte Carlo, %1 series").arg(kReplicates)),
             qPrintable(summary));
    QVERIFY2(panel->progressText().contains(QStringLiteral("Monte Carlo %1 of %1 series").arg(kReplicates)),
             qPrintable(panel->progressText()));
  }

  // The shifts' reference temperature: left empty, the series' lowest, said with the
  // results; typed, it reaches the fit, is said "as given" and comes back at the next start.
  void shiftsAreReadAtTheLowestTemperatureUnlessTyped() {
    const SeriesFitOutcome* first = fitted_->seriesPanel()->lastFit();
    QCOMPARE(first->fit.shiftsAt, 280.0);
    QVERIFY(!first->fit.shiftsAtGiven);
    QVERIFY2(fitted_->seriesPanel()->summaryText().contains(
                 QStringLiteral("Shifts read at 280 K (the lowest temperature of the series)")),
             qPrintable(fitted_->seriesPanel()->summaryText()));

    {
      std::unique_ptr<ViewerWindow> window = seriesWindow({seriesFiles_[3]});
      window->addFiles(seriesFiles_.mid(0, 3));
      SeriesPanel* panel = window->seriesPanel();
      auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
      for (int row = 1; row < 4; ++row)
        typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row - 1]));
      auto* field = named<QLineEdit>(*panel, QStringLiteral("Shifts read at"));
      QVERIFY(field != nullptr);
      QCOMPARE(field->text(), QString());
      QTest::keyClicks(field, QStringLiteral("300"));
      QVERIFY(panel->fitSeries());
      QVERIFY(fitEnds(*panel));
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
      QCOMPARE(panel->lastFit()->fit.shiftsAt, 300.0);
      QVERIFY(panel->lastFit()->fit.shiftsAtGiven);
      QVERIFY2(panel->summaryText().contains(QStringLiteral("Shifts read at 300 K (as given)")),
               qPrintable(panel->summaryText()));
      QSettings kept;
      panel->saveSettings(kept);
    }
    std::unique_ptr<ViewerWindow> again = seriesWindow({});
    QCOMPARE(named<QLineEdit>(*again->seriesPanel(), QStringLiteral("Shifts read at"))->text(), QStringLiteral("300"));
    QSettings().remove(viewer_settings::kSeriesShiftsAt);
  }

  // After an edit of the spin system or of the free extras the results say they are stale
  // above the activation parameters, greyed with the table, until the next fit.
  void resultsAreMarkedStaleAfterAnEdit() {
    std::unique_ptr<ViewerWindow> window = seriesWindow(seriesFiles_);
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    for (int row = 0; row < 3; ++row)
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
    const QString spinFile = dir_.filePath(QStringLiteral("stale-two.dat"));
    QVERIFY(window->modelPanel()->saveSpinSystem(spinFile));
    QVERIFY(panel->fitSeries());
    QVERIFY(fitEnds(*panel));
    const QString summary = panel->summaryText();
    QVERIFY(summary.startsWith(QStringLiteral("ΔH‡ = ")));
    auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
    QVERIFY(results->styleSheet().isEmpty());

    SpinSystemValues edited = twoSiteValues();
    edited.mhz = 500;
    window->modelPanel()->setSpinSystem(edited);
    QCOMPARE(panel->summaryText(), QStringLiteral("(stale: the spin system changed)\n") + summary);
    QVERIFY(results->styleSheet().contains(QStringLiteral("gray")));
    QVERIFY(named<QLabel>(*panel, QStringLiteral("Series summary"))->styleSheet().contains(QStringLiteral("gray")));
    named<QCheckBox>(*panel, QStringLiteral("Width"))->setChecked(true);
    QCOMPARE(panel->summaryText(), QStringLiteral("(stale: the free extras changed)\n") + summary);

    window->modelPanel()->undoAction()->trigger();
    named<QCheckBox>(*panel, QStringLiteral("Width"))->setChecked(false);
    QVERIFY(panel->fitSeries());
    QVERIFY(fitEnds(*panel));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY2(panel->summaryText().startsWith(QStringLiteral("ΔH‡ = ")), qPrintable(panel->summaryText()));
    QVERIFY(results->styleSheet().isEmpty());
    // The report names the file of the spin system fitted.
    const QString report = dir_.filePath(QStringLiteral("stale-series.json"));
    QVERIFY(panel->exportReport(report));
    std::ifstream in(report.toStdString());
    QCOMPARE(nlohmann::json::parse(in)["spin_system_file"].get<std::string>(), spinFile.toStdString());
  }

  // The Monte-Carlo count says beside it what it costs, and a count that would make each
  // fit of the next session long comes back at 200; a smaller one comes back as it was.
  void aLargeMonteCarloCountIsSaidAndNotKept() {
    const struct {
      int typed;
      int nextStart;
      QString said;
    } cases[] = {
        {0, 0, QString()},
        {150, 150, QStringLiteral("150 Monte-Carlo series: about 150 times the fit again after it")},
        {2000, 200,
         QStringLiteral("2000 Monte-Carlo series: about 2000 times the fit again after it; the next start "
                        "comes back with 200")},
    };
    for (const auto& c : cases) {
      {
        std::unique_ptr<ViewerWindow> window = seriesWindow({});
        auto* count = named<QSpinBox>(*window->seriesPanel(), QStringLiteral("Monte-Carlo count"));
        count->selectAll();
        QTest::keyClicks(count, QString::number(c.typed));
        QCOMPARE(count->value(), c.typed);
        auto* cost = named<QLabel>(*window->seriesPanel(), QStringLiteral("Monte-Carlo cost"));
        QVERIFY(cost != nullptr);
        QCOMPARE(cost->text(), c.said);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cost);
        QCOMPARE(read->text(QAccessible::Value), c.said);
        QSettings kept;
        window->seriesPanel()->saveSettings(kept);
      }
      std::unique_ptr<ViewerWindow> again = seriesWindow({});
      QCOMPARE(named<QSpinBox>(*again->seriesPanel(), QStringLiteral("Monte-Carlo count"))->value(), c.nextStart);
    }
    QSettings().remove(viewer_settings::kSeriesMonteCarlo);
  }

  // A good series has no warning and no row a mark. A spectrum with a line the model lacks
  // is marked on its row, the message its tool tip and accessible text, and listed under
  // the results, which a screen reader reads; a spectrum far in slow exchange, whose rate
  // fitted on its own ends at the fit's limit, says so in its rate as the report does.
  void warningsShowBesideTheResultsAndOnTheirRows() {
    {
      std::unique_ptr<ViewerWindow> window = seriesWindow(seriesFiles_);
      SeriesPanel* panel = window->seriesPanel();
      auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
      for (int row = 0; row < 3; ++row)
        typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
      QVERIFY(panel->fitSeries());
      QVERIFY(fitEnds(*panel));
      QCOMPARE(panel->warningsText(), QStringLiteral("No warnings"));
      auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
      for (int row = 0; row < results->rowCount(); ++row) {
        QCOMPARE(results->item(row, SeriesPanel::ResultWarning)->text(), QString());
        QCOMPARE(results->item(row, SeriesPanel::ResultWarning)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("No warning"));
      }
    }

    series_test::SeriesTruth truth;
    truth.dH = kTrueDH;
    truth.dS = kTrueDS;
    truth.temperatures = {200, 280, 295, 310, 325};
    std::vector<SeriesSpectrum> series = series_test::makeSeries(series_test::twoSites(), truth);
    for (std::size_t p = 0; p < series[2].values.size(); ++p) {
      const double d = (series[2].frequencies[p] - 1500) / 2;
      series[2].values[p] += 300 / (1 + d * d);
    }
    QTemporaryDir folder;
    QStringList files;
    for (const SeriesSpectrum& spectrum : series) {
      files << folder.filePath(QStringLiteral("T%1.jdx").arg(spectrum.temperature));
      writeJcamp(files.back(), spectrum);
    }
    std::unique_ptr<ViewerWindow> window = seriesWindow(files);
    SeriesPanel* panel = window->seriesPanel();
    QVERIFY(panel->fitSeries());
    QVERIFY(fitEnds(*panel));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    const SeriesFitOutcome* fit = panel->lastFit();
    const auto messageOf = [&](const std::string& code, const QString& file) {
      for (const FitWarning& w : fit->warnings) {
        if (w.code == code && w.spectrum && *w.spectrum == file.toStdString()) return QString::fromStdString(w.message);
      }
      return QString();
    };
    const QString misfit = messageOf("misfit", files[2]);
    QVERIFY2(!misfit.isEmpty(), qPrintable(panel->warningsText()));
    auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
    const QTableWidgetItem* marked = results->item(2, SeriesPanel::ResultWarning);
    QVERIFY2(marked->text().startsWith(QStringLiteral("⚠ ")) && marked->text().contains(QStringLiteral("misfit")),
             qPrintable(marked->text()));
    QVERIFY(marked->toolTip().split(QLatin1Char('\n')).contains(misfit));
    QVERIFY(marked->data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("Warning: ")));
    QVERIFY(marked->data(Qt::AccessibleTextRole).toString().contains(misfit));
    for (const int row : {1, 3, 4}) QCOMPARE(results->item(row, SeriesPanel::ResultWarning)->text(), QString());

    auto* list = named<QLabel>(*panel, QStringLiteral("Series warnings"));
    QVERIFY(list != nullptr && list->isVisible());
    const QString shown = panel->warningsText();
    QVERIFY2(shown.startsWith(QStringLiteral("Warnings (%1): the numbers need a look before use\n")
                                  .arg(fit->warnings.size())),
             qPrintable(shown));
    QVERIFY(shown.split(QLatin1Char('\n')).contains(QStringLiteral("• ") + misfit));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list);
    QVERIFY(read != nullptr);
    QCOMPARE(read->text(QAccessible::Value), shown);

    QVERIFY(fit->fit.spectra[0].single.rateAtLimit);
    QVERIFY2(results->item(0, SeriesPanel::ResultSingleRate)->text().endsWith(QStringLiteral(" (at a limit)")),
             qPrintable(results->item(0, SeriesPanel::ResultSingleRate)->text()));
    QVERIFY(!messageOf("rate-at-limit", files[0]).isEmpty());
    QVERIFY(results->item(0, SeriesPanel::ResultWarning)->text().contains(QStringLiteral("rate-at-limit")));
  }

  // With the offset and width free, the table shows each spectrum's fitted shift and width
  // (near the series' true 0 Hz); selecting a row draws that spectrum's global fit over it
  // on the chart's axis, and the strip under the chart its residual, measured − fitted.
  void selectingARowDrawsThatSpectrumsFit() {
    std::unique_ptr<ViewerWindow> window = seriesWindow(seriesFiles_);
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    for (int row = 0; row < 3; ++row)
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
    named<QCheckBox>(*panel, QStringLiteral("Shift"))->setChecked(true);
    named<QCheckBox>(*panel, QStringLiteral("Width"))->setChecked(true);
    QVERIFY(panel->fitSeries());
    QVERIFY(fitEnds(*panel));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
    for (int row = 0; row < 4; ++row) {
      for (const int column : {SeriesPanel::ResultShift, SeriesPanel::ResultWidth}) {
        const QString cell = results->item(row, column)->text();
        const double value = cell.section(QLatin1Char(' '), 0, 0).toDouble();
        QVERIFY2(cell.contains(QStringLiteral("±")) && std::fabs(value) < 1, qPrintable(cell));
      }
    }

    const int row = 2;
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                      results->visualItemRect(results->item(row, SeriesPanel::ResultFile)).center());
    QCOMPARE(results->currentRow(), row);
    QLineSeries* fitted = window->chart()->modelSeries();
    QVERIFY(fitted != nullptr);
    QCOMPARE(fitted->name(), QStringLiteral("series fit, T310.txt"));
    const SeriesSpectrum& spectrum = panel->lastFit()->spectra[row];
    QCOMPARE(static_cast<std::size_t>(fitted->count()), spectrum.values.size());
    // The chart shows Hz here: the files are two-column text read as Hz.
    QCOMPARE(window->chart()->frequencyAxis().unit, FrequencyUnit::Hz);
    QLineSeries* residuals = window->residualStrip()->residualSeries();
    QVERIFY(!window->residualStrip()->isHidden());
    QCOMPARE(residuals->count(), fitted->count());
    double peak = 0;
    for (double v : spectrum.values) peak = std::max(peak, std::fabs(v));
    for (int p = 0; p < fitted->count(); ++p) {
      const std::size_t i = static_cast<std::size_t>(p);
      QCOMPARE(fitted->at(p).x(), spectrum.frequencies[i]);
      QCOMPARE(residuals->at(p).x(), spectrum.frequencies[i]);
      QVERIFY(std::fabs(spectrum.values[i] - fitted->at(p).y() - residuals->at(p).y()) < 1e-9 * peak);
    }
    // A fit to the noise: the residuals are a few per cent of the peak at most.
    for (const QPointF& r : residuals->points()) QVERIFY(std::fabs(r.y()) < 0.1 * peak);
  }

  // The Eyring tab draws the four rates at 1000/T and near ln(k/T) of the truth, the
  // global line with the truth's slope -ΔH‡/R (per 1000/T) and a band around it.
  void eyringTabDrawsRatesLineAndBand() {
    auto* view = named<QChartView>(*fitted_->seriesPanel(), QStringLiteral("Eyring plot"));
    QVERIFY(view != nullptr);
    auto* dots = seriesNamed<QScatterSeries>(view->chart(), QStringLiteral("one-at-a-time rates"));
    auto* line = seriesNamed<QLineSeries>(view->chart(), QStringLiteral("global fit"));
    auto* band = seriesNamed<QAreaSeries>(view->chart(), QStringLiteral("95 % band"));
    QVERIFY(dots != nullptr && line != nullptr && band != nullptr);
    QCOMPARE(dots->count(), 4);
    for (int i = 0; i < 4; ++i) {
      const double T = kTemperatures[static_cast<std::size_t>(i)];
      QVERIFY(std::fabs(dots->at(i).x() - 1000 / T) < 1e-12);
      QVERIFY(std::fabs(dots->at(i).y() - std::log(series_test::eyringRate(kTrueDH, kTrueDS, T) / T)) < 0.1);
    }
    const QPointF first = line->at(0), last = line->at(line->count() - 1);
    const double slope = (last.y() - first.y()) / (last.x() - first.x());
    const double trueSlope = -kTrueDH / series_test::Rgas;
    QVERIFY2(std::fabs(slope / trueSlope - 1) < 0.03, qPrintable(QString::number(slope)));
    const QList<QPointF> upper = band->upperSeries()->points(), lower = band->lowerSeries()->points();
    QCOMPARE(upper.size(), lower.size());
    for (int i = 0; i < upper.size(); ++i) QVERIFY(upper[i].y() > lower[i].y());
  }

  // JSON with the keys of vorlamm-fit series --json, CSV with a line per spectrum, and
  // both pictures in both formats; a report of another kind is refused by name.
  void exportWritesReportAndPictures() {
    SeriesPanel* panel = fitted_->seriesPanel();
    QVERIFY(panel->exportReportAction()->isEnabled());

    reportAnswer_ = dir_.filePath(QStringLiteral("series.json"));
    panel->exportReportAction()->trigger();
    std::ifstream in(reportAnswer_.toStdString());
    const nlohmann::json report = nlohmann::json::parse(in);
    const std::set<std::string> topKeys = {"spin_system_file",
                                           "dH_kJ_mol",
                                           "dH_stderr",
                                           "dS_J_mol_K",
                                           "dS_stderr",
                                           "dH_dS_covariance",
                                           "dH_dS_correlation",
                                           "dG298_kJ_mol",
                                           "dG298_stderr",
                                           "error_method",
                                           "errors_scaled",
                                           "error_scale",
                                           "chi_square_per_point",
                                           "free",
                                           "mean_temperature_K",
                                           "shifts_at_K",
                                           "shifts_at",
                                           "points",
                                           "parameters",
                                           "residual_variance",
                                           "chi_square_per_degree_of_freedom",
                                           "iterations",
                                           "converged",
                                           "two_step",
                                           "spectra",
                                           "warnings",
                                           "monte_carlo"};
    std::set<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.insert(key);
    QVERIFY(keys == topKeys);
    const std::set<std::string> spectrumKeys = {"file",
                                                "temperature",
                                                "rate",
                                                "rate_stderr",
                                                "log_rate_stderr",
                                                "dG_kJ_mol",
                                                "dG_stderr",
                                                "single_rate",
                                                "single_rate_stderr",
                                                "single_converged",
                                                "single_rate_at_limit",
                                                "rms_residual",
                                                "noise_level",
                                                "chi_square_per_point",
                                                "points",
                                                "scale",
                                                "scale_stderr",
                                                "baseline",
                                                "baseline_stderr"};
    QCOMPARE(report["spectra"].size(), std::size_t(4));
    for (std::size_t i = 0; i < 4; ++i) {
      keys.clear();
      for (const auto& [key, value] : report["spectra"][i].items()) keys.insert(key);
      QVERIFY(keys == spectrumKeys);
      QCOMPARE(report["spectra"][i]["temperature"].get<double>(), kTemperatures[i]);
      QCOMPARE(report["spectra"][i]["file"].get<std::string>(),
               seriesFiles_[static_cast<int>(i)].toStdString());
    }
    QCOMPARE(report["monte_carlo"]["replicates"].get<int>(), kReplicates);
    // The fit was of a system typed into the panel, never saved: no file to name.
    QVERIFY(report["spin_system_file"].is_null());
    QVERIFY(std::fabs(report["dH_kJ_mol"].get<double>() - kTrueDH) < 1);

    reportAnswer_ = dir_.filePath(QStringLiteral("series.csv"));
    panel->exportReportAction()->trigger();
    QFile csv(reportAnswer_);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    const QStringList header = csvFields(lines[0]);
    const int temperature = header.indexOf(QStringLiteral("spectrum.temperature"));
    const int file = header.indexOf(QStringLiteral("spectrum.file"));
    const int method = header.indexOf(QStringLiteral("error_method"));
    const int dH = header.indexOf(QStringLiteral("dH_kJ_mol"));
    QVERIFY(temperature >= 0 && file >= 0 && method >= 0 && dH >= 0);
    QVERIFY(header.contains(QStringLiteral("monte_carlo.spectrum.rate_stderr")));
    for (int row = 1; row <= 4; ++row) {
      const QStringList fields = csvFields(lines[row]);
      QCOMPARE(fields.size(), header.size());
      QCOMPARE(fields[temperature].toDouble(), kTemperatures[static_cast<std::size_t>(row - 1)]);
      QCOMPARE(fields[file], seriesFiles_[row - 1]);
      // The series' values once, on the first spectrum's line.
      if (row == 1) {
        QCOMPARE(fields[method].toStdString(), report["error_method"].get<std::string>());
        QCOMPARE(fields[dH].toDouble(), report["dH_kJ_mol"].get<double>());
      } else {
        QCOMPARE(fields[method], QString());
        QCOMPARE(fields[dH], QString());
      }
    }

    struct Picture {
      const char* name;
      QAction* action;
    };
    for (const Picture& picture :
         {Picture{"fits.png", panel->exportFitsAction()}, Picture{"eyring.png", panel->exportEyringAction()},
          Picture{"fits.svg", panel->exportFitsAction()},
          Picture{"eyring.svg", panel->exportEyringAction()}}) {
      pictureAnswer_ = dir_.filePath(QString::fromLatin1(picture.name));
      picture.action->trigger();
      QFile file(pictureAnswer_);
      QVERIFY2(file.open(QIODevice::ReadOnly), picture.name);
      const QByteArray bytes = file.readAll();
      if (pictureAnswer_.endsWith(QStringLiteral(".png"))) {
        QCOMPARE(QImage::fromData(bytes, "PNG").size(), QSize(1200, 800));
      } else {
        QVERIFY2(bytes.contains("<svg"), picture.name);
      }
    }
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));

    reportAnswer_ = dir_.filePath(QStringLiteral("series.txt"));
    panel->exportReportAction()->trigger();
    QCOMPARE(errors_,
             QStringList(reportAnswer_ + QStringLiteral(": a report's name must end in .json or .csv.")));
    QVERIFY(!QFile::exists(reportAnswer_));

    // A folder that is not there is named in the viewer's language.
    errors_.clear();
    reportAnswer_ = dir_.filePath(QStringLiteral("missing/series.json"));
    panel->exportReportAction()->trigger();
    QCOMPARE(errors_,
             QStringList(reportAnswer_ + QStringLiteral(": cannot be opened: the name is too long or "
                                                        "a folder on its path is missing.")));
  }

  // A fit cancelled before it has ended leaves the results, the summary and the Eyring plot
  // of the last one, says so, and the panel can fit again.
  void cancelLeavesTheLastResults() {
    SeriesPanel* panel = fitted_->seriesPanel();
    auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
    auto* view = named<QChartView>(*panel, QStringLiteral("Eyring plot"));
    const QStringList before = tableTexts(results);
    const QString summary = panel->summaryText();
    const SeriesFitOutcome* last = panel->lastFit();
    QChart* chart = view->chart();

    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit series")), Qt::LeftButton);
    QVERIFY(panel->isFitting());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Fit series"))->isEnabled());
    // At once: the spectra are still being read or fitted one at a time.
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Cancel")), Qt::LeftButton);
    QVERIFY(fitEnds(*panel));

    QCOMPARE(panel->progressText(), QStringLiteral("Cancelled; the results shown are those of the last fit"));
    QCOMPARE(tableTexts(results), before);
    QCOMPARE(panel->summaryText(), summary);
    QCOMPARE(panel->lastFit(), last);
    QCOMPARE(view->chart(), chart);
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Fit series"))->isEnabled());
    QVERIFY(!named<QPushButton>(*panel, QStringLiteral("Cancel"))->isEnabled());
    QVERIFY(!panel->cancelAction()->isEnabled());
    QVERIFY(panel->exportReportAction()->isEnabled());
    QVERIFY(errors_.isEmpty());
  }

  // Escape in the window cancels the series fit; in its Monte Carlo (which would take long)
  // the global fit has ended and stays, with its own errors and no Monte-Carlo ones.
  void escapeInTheMonteCarloKeepsTheGlobalFit() {
    SeriesPanel* panel = fitted_->seriesPanel();
    const SeriesFitOutcome* last = panel->lastFit();
    auto* count = named<QSpinBox>(*panel, QStringLiteral("Monte-Carlo count"));
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("5000"));
    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit series")), Qt::LeftButton);
    QVERIFY(panel->cancelAction()->isEnabled());
    QCOMPARE(panel->cancelAction()->shortcut(), QKeySequence(QKeySequence::Cancel));
    QVERIFY(QTest::qWaitFor([&] { return panel->progressText().startsWith(QStringLiteral("Monte Carlo: ")); },
                            kPatience));
    fitted_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fitted_.get()));
    QTest::keyClick(fitted_.get(), Qt::Key_Escape);
    QVERIFY(fitEnds(*panel));

    QVERIFY2(panel->progressText().endsWith(
                 QStringLiteral("; Monte Carlo cancelled: the errors are the fit's own")),
             qPrintable(panel->progressText()));
    const SeriesFitOutcome* kept = panel->lastFit();
    QVERIFY(kept != nullptr && kept != last);
    QVERIFY(!kept->monteCarlo && kept->monteCarloCancelled);
    QCOMPARE(named<QTableWidget>(*panel, QStringLiteral("Series results"))->rowCount(), 4);
    QVERIFY2(!panel->summaryText().contains(QStringLiteral("Monte Carlo")), qPrintable(panel->summaryText()));
    QVERIFY(!std::isnan(valueAndError(panel->summaryText(), QStringLiteral("ΔH‡")).second));
    QVERIFY(panel->exportReportAction()->isEnabled());
    QVERIFY(errors_.isEmpty());
  }

  // A typed temperature replaces the one the data records, clearing the cell brings the
  // data's back, and a text that is no temperature is put back with a message.
  void typedTemperatureWinsOverTheData() {
    std::unique_ptr<ViewerWindow> window = seriesWindow({seriesFiles_[3]});
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    const auto cell = [&] { return table->item(0, SeriesPanel::TemperatureColumn); };
    QVERIFY(std::fabs(cell()->text().toDouble() - 325) < 1e-9);
    QVERIFY(!cell()->font().italic());

    typeIntoCell(table, 0, SeriesPanel::TemperatureColumn, QStringLiteral("3.3e2"));
    QCOMPARE(cell()->text(), QStringLiteral("330"));
    QVERIFY(cell()->font().italic());
    typeIntoCell(table, 0, SeriesPanel::TemperatureColumn, QStringLiteral("-4"));
    QCOMPARE(cell()->text(), QStringLiteral("330"));
    QVERIFY2(panel->progressText().startsWith(QStringLiteral("'-4' is no temperature for T325.jdx")),
             qPrintable(panel->progressText()));
    typeIntoCell(table, 0, SeriesPanel::TemperatureColumn, QString());
    QVERIFY(std::fabs(cell()->text().toDouble() - 325) < 1e-9);
    QVERIFY(!cell()->font().italic());
    QVERIFY(errors_.isEmpty());
  }

  // A series list opens its spectra, paths from the list's folder, with its temperatures
  // (one listed without takes its data's); the fit takes them, and Save writes the spectra
  // shown as a list relative to its own folder. After a restart, a new window on a new
  // QSettings from the same file, the files opened again come with their temperatures, and
  // the model panel's fit of one gives ΔG‡ at its temperature: R T ln(kB T / (h k)).
  void seriesListTemperaturesStay() {
    QTemporaryDir study;
    QVERIFY(QDir(study.path()).mkpath(QStringLiteral("spectra")) && QDir(study.path()).mkpath(QStringLiteral("lists")));
    QStringList files;
    for (const QString& source : seriesFiles_) {
      files << study.filePath(QStringLiteral("spectra/") + QFileInfo(source).fileName());
      QVERIFY(QFile::copy(source, files.back()));
    }
    const QString list = study.filePath(QStringLiteral("series.list"));
    writeBytes(list.toStdString(),
               "# four temperatures\n"
               "spectra/T280.txt 280\n"
               "spectra/T295.txt\t295\r\n"
               "spectra/T310.txt, 310\n"
               "spectra/T325.jdx\n");
    const QStringList listed = {QStringLiteral("280"), QStringLiteral("295"), QStringLiteral("310"),
                                QStringLiteral("325")};
    {
      std::unique_ptr<ViewerWindow> window = seriesWindow({});
      SeriesPanel* panel = window->seriesPanel();
      QVERIFY(!panel->saveListAction()->isEnabled());
      openListAnswer_ = list;
      panel->openListAction()->trigger();
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
      QCOMPARE(window->files()->paths(), files);
      auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
      QCOMPARE(columnTexts(table, SeriesPanel::TemperatureColumn), listed);
      QVERIFY(panel->fitSeries());
      QVERIFY(fitEnds(*panel));
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
      std::vector<double> fitted;
      for (const SeriesSpectrum& spectrum : panel->lastFit()->spectra) fitted.push_back(spectrum.temperature);
      QCOMPARE(fitted, kTemperatures);

      QVERIFY(panel->saveListAction()->isEnabled());
      saveListAnswer_ = study.filePath(QStringLiteral("lists/again.list"));
      panel->saveListAction()->trigger();
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
      QFile saved(saveListAnswer_);
      QVERIFY(saved.open(QIODevice::ReadOnly));
      QCOMPARE(saved.readAll(),
               QByteArray("# A temperature series: each spectrum, from this list's folder, and its temperature in "
                          "kelvin\n../spectra/T280.txt 280\n../spectra/T295.txt 295\n../spectra/T310.txt 310\n"
                          "../spectra/T325.jdx 325\n"));
    }

    QSettings().sync();
    QSettings kept(QSettings().fileName(), QSettings::IniFormat);
    std::map<QString, double> typed;
    for (const viewer_settings::TypedTemperature& t : viewer_settings::readTypedTemperatures(kept))
      typed[t.path] = t.kelvin;
    for (int i = 0; i < 3; ++i) QCOMPARE(typed[files[i]], kTemperatures[static_cast<std::size_t>(i)]);
    QVERIFY(typed.find(files[3]) == typed.end());

    std::unique_ptr<ViewerWindow> window = seriesWindow(files);
    auto* table = named<QTableWidget>(*window->seriesPanel(), QStringLiteral("Series spectra"));
    QCOMPARE(columnTexts(table, SeriesPanel::TemperatureColumn), listed);
    for (int row = 0; row < 4; ++row) QCOMPARE(table->item(row, SeriesPanel::TemperatureColumn)->font().italic(), row < 3);
    // The list saved names the same files through its folder: nothing opens twice.
    openListAnswer_ = study.filePath(QStringLiteral("lists/again.list"));
    window->seriesPanel()->openListAction()->trigger();
    QCOMPARE(window->files()->paths(), files);

    ModelPanel* model = window->modelPanel();
    model->show();
    auto* spectrum = named<QComboBox>(*model, QStringLiteral("Spectrum"));
    QVERIFY(spectrum != nullptr);
    spectrum->setCurrentIndex(2);
    model->setRate(series_test::eyringRate(kTrueDH, kTrueDS, 310));
    QTest::mouseClick(named<QPushButton>(*model, QStringLiteral("Fit")), Qt::LeftButton);
    PanelRateFit* fit = model->rateFit();
    QVERIFY(QTest::qWaitFor([&] { return !fit->running(); }, kPatience));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY(fit->lastOutcome() && fit->lastOutcome()->end == PanelRateFitOutcome::End::Fitted);
    QCOMPARE(fit->lastOutcome()->request.spectrumName, std::string("T310.txt"));
    const double k = fit->lastOutcome()->result.rate.value;
    const double expected = static_cast<double>(closed_forms::freeEnergyOfActivation(310, k));
    const QString shown = fit->resultText();
    const double dG = valueAndError(shown, QStringLiteral("ΔG‡")).first;
    QVERIFY2(std::fabs(dG / expected - 1) < 1e-5, qPrintable(shown + QStringLiteral(" against %1").arg(expected)));
    QVERIFY2(shown.contains(QStringLiteral(" kJ/mol at 310 K")), qPrintable(shown));
  }

  // A list that cannot be read is named with its line and reason and opens nothing; a
  // listed spectrum that is missing is named while the others open.
  void seriesListProblemsAreNamed() {
    QTemporaryDir folder;
    QVERIFY(QFile::copy(seriesFiles_[0], folder.filePath(QStringLiteral("T280.txt"))));
    const QString list = folder.filePath(QStringLiteral("series.list"));
    struct Case {
      const char* content;  // nullptr: no list file at all
      QString message;      // what the error starts with
      int opened;
    };
    const Case cases[] = {
        {"T280.txt 280\n# next\nmissing.txt 300\n", folder.filePath(QStringLiteral("missing.txt")) + ": ", 1},
        {"T280.txt 280\n\nT295.txt -5\n", list + ":3: the temperature must be positive.", 0},
        {"# nothing\n; listed\n", list + ": lists no spectra.", 0},
        {nullptr, list + ": ", 0},
    };
    for (const Case& c : cases) {
      QFile::remove(list);
      if (c.content != nullptr) writeBytes(list.toStdString(), c.content);
      errors_.clear();
      std::unique_ptr<ViewerWindow> window = seriesWindow({});
      QCOMPARE(window->seriesPanel()->openSeriesList(list), c.opened > 0);
      QCOMPARE(errors_.size(), 1);
      QVERIFY2(errors_[0].startsWith(c.message), qPrintable(errors_[0]));
      QCOMPARE(static_cast<int>(window->files()->shown().size()), c.opened);
    }
  }

  // Save refuses without spectra, a name that would read back as another file's (a last
  // field that is a number, without a temperature to follow it) and a folder that is not
  // there, each named.
  void seriesListSaveRefusalsAreNamed() {
    QTemporaryDir folder;
    const QString numbered = folder.filePath(QStringLiteral("run 300"));
    QVERIFY(QFile::copy(seriesFiles_[0], numbered));
    const QString list = folder.filePath(QStringLiteral("series.list"));
    {
      std::unique_ptr<ViewerWindow> window = seriesWindow({});
      QVERIFY(!window->seriesPanel()->saveSeriesList(list));
      QCOMPARE(errors_, QStringList(QStringLiteral("There are no spectra to list: open the spectra of the series first.")));
    }
    errors_.clear();
    std::unique_ptr<ViewerWindow> window = seriesWindow({numbered});
    QVERIFY(!window->seriesPanel()->saveSeriesList(list));
    QCOMPARE(errors_, QStringList(list + QStringLiteral(": the name of ") + numbered +
                                  QStringLiteral(" would read back as another (a list takes a last field that is a "
                                                 "number as the temperature, and skips lines that begin with # or "
                                                 ";); rename the file.")));
    QVERIFY(!QFileInfo::exists(list));
    errors_.clear();
    window->files()->setTypedTemperature(numbered, 290);
    const QString nowhere = folder.filePath(QStringLiteral("missing/series.list"));
    QVERIFY(!window->seriesPanel()->saveSeriesList(nowhere));
    QCOMPARE(errors_, QStringList(nowhere + QStringLiteral(": cannot be opened: the name is too long or a folder on "
                                                          "its path is missing.")));
    errors_.clear();
    QVERIFY(window->seriesPanel()->saveSeriesList(list));
    QFile saved(list);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().endsWith("\nrun 300 290\n"));
  }

  // Without a typed window the fit takes the range the chart shows (here in Hz, turned into
  // ppm with the spin system's 400 MHz); a typed window wins over it.
  void windowIsTheShownRangeUnlessTyped() {
    std::unique_ptr<ViewerWindow> window = seriesWindow(seriesFiles_.mid(0, 3));
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    for (int row = 0; row < 3; ++row)
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
    PlotRange zoomed = window->chart()->fullRange();
    zoomed.xMin = 1100;
    zoomed.xMax = 1500;
    window->chart()->setVisibleRange(zoomed);

    struct Case {
      QString from, to;
      double lowHz, highHz;
    };
    for (const Case& c : {Case{QString(), QString(), 1100, 1500}, Case{"3.6", "2.9", 1160, 1440}}) {
      named<QLineEdit>(*panel, QStringLiteral("Window from"))->setText(c.from);
      named<QLineEdit>(*panel, QStringLiteral("Window to"))->setText(c.to);
      QVERIFY(panel->fitSeries());
      QVERIFY(fitEnds(*panel));
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
      const SeriesFitOutcome* fit = panel->lastFit();
      QVERIFY(fit != nullptr && fit->job.window);
      QCOMPARE(std::min(fit->job.window->fromPpm, fit->job.window->toPpm) * 400, c.lowHz);
      QCOMPARE(std::max(fit->job.window->fromPpm, fit->job.window->toPpm) * 400, c.highHz);
      // The files' points lie at 1000 + 600 p / 599 Hz, p = 0 ... 599.
      int inside = 0;
      for (int p = 0; p < 600; ++p) {
        const double hz = 1000 + 600.0 * p / 599;
        inside += hz >= c.lowHz && hz <= c.highHz ? 1 : 0;
      }
      for (const SeriesSpectrum& s : fit->spectra) {
        QCOMPARE(static_cast<int>(s.frequencies.size()), inside);
        QVERIFY(s.frequencies.front() >= c.lowHz && s.frequencies.back() <= c.highHz);
      }
    }
  }

  // On a screen of 1280 x 800 and of 1024 x 700, with the model panel and the series tab
  // both open, Fit series, the results table and the export buttons lie inside the window,
  // before and after a fit with a warning, and the window keeps its size.
  void fitsTheScreenWithBothPanelsOpen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1024 x 700") << QSize(1024, 700);
  }
  void fitsTheScreenWithBothPanelsOpen() {
    QFETCH(QSize, screen);
    std::unique_ptr<ViewerWindow> window = seriesWindow(seriesFiles_);
    window->modelPanel()->show();
    window->resize(screen);
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    for (int row = 0; row < 3; ++row)
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, QString::number(kTemperatures[row]));
    const auto check = [&](const char* when) {
      QCoreApplication::processEvents();
      QVERIFY2(window->size() == screen, when);
      QVERIFY2(window->modelPanel()->isVisible() && panel->isVisible(), when);
      for (const QString& name : {QStringLiteral("Fit series"), QStringLiteral("Export series report"),
                                  QStringLiteral("Export series fits picture"),
                                  QStringLiteral("Export Eyring picture")}) {
        auto* control = named<QAbstractButton>(*panel, name);
        QVERIFY2(control != nullptr && wholeInView(control, window.get()),
                 qPrintable(name + QStringLiteral(" ") + QLatin1String(when)));
      }
      auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
      QVERIFY2(wholeInView(results, window.get()), when);
    };
    check("before the fit");
    QVERIFY(panel->fitSeries());
    QVERIFY(fitEnds(*panel));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    check("after the fit");
  }

  // A series panel floated and left off the screen comes back on it, floating and shown.
  void floatingPanelComesBackOnScreen() {
    {
      std::unique_ptr<ViewerWindow> window = seriesWindow({});
      window->seriesPanel()->setFloating(true);
      window->seriesPanel()->move(5000, 4000);
      window->close();
    }
    std::unique_ptr<ViewerWindow> window = seriesWindow({});
    window->seriesPanel()->show();
    SeriesPanel* panel = window->seriesPanel();
    QVERIFY(panel->isFloating());
    const QRect screen = window->screen()->availableGeometry();
    const bool onScreen = QTest::qWaitFor([&] { return screen.contains(panel->frameGeometry()); }, 2000);
    QVERIFY2(onScreen, qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                     .arg(panel->frameGeometry().x())
                                     .arg(panel->frameGeometry().y())
                                     .arg(panel->frameGeometry().width())
                                     .arg(panel->frameGeometry().height())
                                     .arg(screen.width())
                                     .arg(screen.height())));
    QVERIFY(panel->isVisible());
    QSettings().remove(viewer_settings::kWindowState);
    QSettings().remove(viewer_settings::kWindowGeometry);
  }

  // Each problem is named with its file and reason, in a message box, and leaves the
  // panel ready for the next fit.
  void problemsNameFileAndReason_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message");
    QTest::newRow("one spectrum") << "one"
                                  << "A series fit needs two spectra at least; 1 shown.";
    QTest::newRow("no temperature") << "no temperature"
                                    << "No temperature for %2:";
    QTest::newRow("one temperature")
        << "one temperature"
        << "every spectrum is at 300 K: a series needs two temperatures at least.";
    QTest::newRow("file vanished") << "vanished"
                                   << "%1:";
    QTest::newRow("bad window") << "window"
                                << "The window takes two numbers of ppm";
    QTest::newRow("spectra in ppm read as Hz")
        << "in ppm"
        << "%1: its frequencies run from 2.5 to 4 Hz, away from the spin system's lines at 1200 to 1400 Hz, but "
           "as ppm they lie over them: the file is in ppm; give --ppm, or state the unit in the file with a line "
           "'# ppm' at its head.";
    QTest::newRow("bad shifts temperature")
        << "shifts at"
        << "'-3' is no temperature for the shifts: give the kelvin at which the spin system's shifts were read, "
           "or leave the field empty for the series' lowest temperature.";
    // In the viewer's language, not in the main window's texts for the same error.
    QTest::newRow("no populations") << "no populations"
                                    << "The model panel's spin system cannot be fitted: the arithmetic "
                                       "failed with ";
  }
  void problemsNameFileAndReason() {
    QFETCH(QString, problem);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QStringList files;
    for (const QString& source : seriesFiles_.mid(0, 3)) {
      files << folder.filePath(QFileInfo(source).fileName());
      QVERIFY(QFile::copy(source, files.back()));
      if (problem == QStringLiteral("in ppm")) {
        // The same spectrum with its frequencies in ppm, which the series reads as Hz.
        QFile file(files.back());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
          text += QString::number(line.section(QLatin1Char(' '), 0, 0).toDouble() / 400, 'g', 17) +
                  QLatin1Char(' ') + line.section(QLatin1Char(' '), 1, 1) + QLatin1Char('\n');
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
      }
    }
    if (problem == QStringLiteral("one")) files = files.mid(0, 1);
    std::unique_ptr<ViewerWindow> window = seriesWindow(files);
    SeriesPanel* panel = window->seriesPanel();
    auto* table = named<QTableWidget>(*panel, QStringLiteral("Series spectra"));
    for (int row = 0; row < table->rowCount(); ++row) {
      if (problem == QStringLiteral("no temperature") && row == 1) continue;
      const QString T = problem == QStringLiteral("one temperature") ? QStringLiteral("300")
                                                                     : QString::number(kTemperatures[row]);
      typeIntoCell(table, row, SeriesPanel::TemperatureColumn, T);
    }
    if (problem == QStringLiteral("vanished")) QVERIFY(QFile::remove(files[0]));
    if (problem == QStringLiteral("window")) {
      auto* from = named<QLineEdit>(*panel, QStringLiteral("Window from"));
      from->setText(QStringLiteral("3.7"));
    }
    if (problem == QStringLiteral("shifts at"))
      named<QLineEdit>(*panel, QStringLiteral("Shifts read at"))->setText(QStringLiteral("-3"));
    if (problem == QStringLiteral("no populations"))
      window->modelPanel()->setSpinSystem({400, {{3.0, 0, 0.1}, {3.5, 0, 0.1}}, {1.0}});

    QTest::mouseClick(named<QPushButton>(*panel, QStringLiteral("Fit series")), Qt::LeftButton);
    QVERIFY(fitEnds(*panel));
    QCOMPARE(errors_.size(), 1);
    const QString expected = message.contains(QStringLiteral("%2"))   ? message.arg(files[1])
                             : message.contains(QStringLiteral("%1")) ? message.arg(files[0])
                                                                      : message;
    QVERIFY2(errors_[0].startsWith(expected), qPrintable(errors_[0]));
    QVERIFY(panel->lastFit() == nullptr);
    QVERIFY(named<QPushButton>(*panel, QStringLiteral("Fit series"))->isEnabled());
    QVERIFY(!panel->exportReportAction()->isEnabled());
  }
};

QTEST_MAIN(SeriesPanelTest)
#include "series_panel_test.moc"
