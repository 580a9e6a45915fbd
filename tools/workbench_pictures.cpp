// Takes the README's and the help's pictures of the workbench: the viewer with the noisy
// two-site example and its spin system, the same after a Fit with its residual strip,
// and the series panel after Fit series on the example series, with one spectrum's fit
// chosen in its results, and its Eyring tab; all on a window of 1280 x 800, the series
// pictures with both panels open.
// Drives the widgets by their accessible names, as a screen reader would, and saves what
// the window shows. Run it on a display (scripts/pictures runs it under Xvfb):
//
//   workbench_pictures EXAMPLES_FOLDER OUTPUT_FOLDER

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "view/viewer_window.h"

using namespace vorlamm;

namespace {

constexpr int kPatienceMs = 120000;
const QSize kWindowSize(1280, 800);
const QSize kSeriesWindowSize(1280, 800);

[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "workbench_pictures: %s\n", qPrintable(what));
  std::exit(1);
}

template <class Widget>
Widget* named(const QWidget& root, const QString& name) {
  for (Widget* widget : root.findChildren<Widget*>()) {
    if (widget->accessibleName() == name) return widget;
  }
  fail(QStringLiteral("no control named '%1'").arg(name));
}

void waitFor(const std::function<bool()>& done, const QString& what) {
  if (!QTest::qWaitFor(done, kPatienceMs)) fail(QStringLiteral("gave up waiting for ") + what);
}

void save(QWidget& window, const QString& path) {
  QTest::qWait(300);  // the last repaints
  if (!window.grab().save(path)) fail(QStringLiteral("cannot write ") + path);
  std::printf("%s\n", qPrintable(path));
}

ViewerDialogs reportingDialogs() {
  ViewerDialogs dialogs;
  dialogs.showError = [](QWidget*, const QString& text) { fail(text); };
  return dialogs;
}

void rateFitPictures(const QDir& examples, const QDir& out) {
  ViewerWindow window({}, false, QSize(1200, 800), reportingDialogs());
  window.resize(kWindowSize);
  window.show();
  window.addFiles({examples.filePath(QStringLiteral("two_site_noisy.txt"))});
  if (!window.openSpinSystem(examples.filePath(QStringLiteral("two_site_coalescence.dat"))))
    fail(QStringLiteral("the example spin system does not open"));
  window.setRate(60);
  ModelPanel* panel = window.modelPanel();
  waitFor([&] { return panel->modelUpToDate(); }, QStringLiteral("the model curve"));
  save(window, out.filePath(QStringLiteral("workbench-panel.png")));

  auto* fit = named<QAbstractButton>(window, QStringLiteral("Fit"));
  QTest::mouseClick(fit, Qt::LeftButton);
  auto* result = named<QLabel>(window, QStringLiteral("Fit result"));
  waitFor([&] { return fit->isEnabled() && !result->text().isEmpty(); }, QStringLiteral("the fit"));
  waitFor([&] { return panel->modelUpToDate(); }, QStringLiteral("the fitted model curve"));
  save(window, out.filePath(QStringLiteral("workbench-fit.png")));
}

// The example series with the temperatures of its list typed into the series panel,
// fitted with free offsets, widths and drifts.
void seriesPictures(const QDir& examples, const QDir& out) {
  PlotSettings stacked;
  stacked.stack = true;
  ViewerWindow window(stacked, false, QSize(1200, 800), reportingDialogs());
  window.resize(kSeriesWindowSize);
  window.show();
  const QDir series(examples.filePath(QStringLiteral("series")));
  QFile list(series.filePath(QStringLiteral("series.list")));
  if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) fail(QStringLiteral("no series.list"));
  QStringList files, temperatures;
  for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2 || words[0].startsWith(QLatin1Char('#'))) continue;
    files << series.filePath(words[0]);
    temperatures << words[1];
  }
  window.addFiles(files);
  if (!window.openSpinSystem(series.filePath(QStringLiteral("sites.dat"))))
    fail(QStringLiteral("the series' spin system does not open"));
  // Both panels open, as a study is worked through.
  auto* panel = named<QDockWidget>(window, QStringLiteral("Series panel"));
  panel->show();
  auto* table = named<QTableWidget>(window, QStringLiteral("Series spectra"));
  if (table->rowCount() != temperatures.size()) fail(QStringLiteral("the series panel lists other spectra"));
  for (int row = 0; row < table->rowCount(); ++row) table->item(row, 1)->setText(temperatures[row]);
  for (const QString& extra : {QStringLiteral("Shift"), QStringLiteral("Width"), QStringLiteral("Drift")}) {
    for (QCheckBox* box : panel->findChildren<QCheckBox*>()) {
      if (box->text() == extra) box->setChecked(true);
    }
  }
  auto* fit = named<QAbstractButton>(*panel, QStringLiteral("Fit series"));
  QTest::mouseClick(fit, Qt::LeftButton);
  auto* results = named<QTableWidget>(*panel, QStringLiteral("Series results"));
  waitFor([&] { return fit->isEnabled() && results->rowCount() == temperatures.size(); },
          QStringLiteral("the series fit"));
  // A spectrum near coalescence with its fit and residual.
  results->setCurrentCell(results->rowCount() / 2, 0);
  save(window, out.filePath(QStringLiteral("workbench-series.png")));
  named<QTabWidget>(*panel, QStringLiteral("Series tabs"))->setCurrentIndex(1);
  save(window, out.filePath(QStringLiteral("workbench-eyring.png")));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) fail(QStringLiteral("usage: workbench_pictures EXAMPLES_FOLDER OUTPUT_FOLDER"));
  // The pictures show a first start: settings of their own, thrown away afterwards.
  QTemporaryDir settings;
  QApplication::setOrganizationName(QStringLiteral("VorlammPictures"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  const QDir examples(QString::fromLocal8Bit(argv[1])), out(QString::fromLocal8Bit(argv[2]));
  rateFitPictures(examples, out);
  seriesPictures(examples, out);
  return 0;
}
