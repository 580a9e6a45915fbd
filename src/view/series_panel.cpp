/*
 * A dock panel that sets up a fit of a temperature series, starts it and shows what it gave.
 * fitSeries gathers the fields into one job for the worker, whose signals come back as progress
 * text and end in showOutcome, a note of the cancel or an error. The outcome kept there feeds the
 * result table, the curve on the main chart and the exports until another fit finishes.
 * Temperatures belong to the shared list of files; the table of spectra is a view that
 * refreshSpectra rebuilds from it.
 */
#include "view/series_panel.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "base/errors.h"
#include "files/number_text.h"
#include "files/spin_system_writer.h"
#include "files/text_file_writer.h"
#include "fit/report_text.h"
#include "fit/series_input.h"
#include "fit/series_report.h"
#include "fit_plot/series_chart.h"
#include "fit_plot/series_plot.h"
#include "view/error_text.h"
#include "view/number_table.h"
#include "view/viewer_settings.h"

namespace vorlamm {

namespace {

using namespace viewer_settings;

// The upper limit of the count box within a session; what is carried over to the next one is
// capped far lower, below.
constexpr int kMostReplicates = 100000;
// The most Monte-Carlo series the next start comes back with: a larger count makes every
// Fit series of the next session many times longer, which nobody should meet unawares.
constexpr int kMostRememberedReplicates = 200;
// The least height of the tables of spectra and of results: a few rows under the header.
constexpr int kTableMinimumHeight = 96;

QString text(const std::string& s) { return QString::fromStdString(s); }
QString valueText(double v) { return text(significantText(v, kReportValueDigits)); }
// An error that was not determined shows as a dash, so that it cannot be mistaken for an error of
// zero.
QString errorText(const std::optional<double>& e) {
  return e ? text(significantText(*e, kReportErrorDigits)) : QStringLiteral("–");
}
QString fittedText(const FittedValue& v, const QString& unit) {
  return text(fittedValueText(v)) + QStringLiteral(" ") + unit;
}

// Returns the text with its first letter in upper case: a stage name at the start of a line.
QString capitalised(QString s) {
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

QTableWidgetItem* readOnlyItem(const QString& content, const QString& toolTip = QString()) {
  auto* item = new QTableWidgetItem(content);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (!toolTip.isEmpty()) item->setToolTip(toolTip);
  return item;
}

QCheckBox* freeBox(const QString& name, const QString& tip, QWidget* parent) {
  auto* box = new QCheckBox(name, parent);
  box->setAccessibleName(name);
  box->setToolTip(tip);
  return box;
}

}  // namespace

// The order of the body matters. The actions are described before buildSeriesTab puts them on
// buttons, the widgets exist before their signals are connected, and the settings are restored
// once everything they touch is there. The files, the chart and the model panel may be null; the
// methods that use them test for that.
SeriesPanel::SeriesPanel(SpectrumFiles* files, SpectrumChart* chart, ModelPanel* model, ViewerDialogs dialogs,
                         QWidget* parent)
    : QDockWidget(tr("Series"), parent),
      files_(files),
      chart_(chart),
      model_(model),
      dialogs_(std::move(dialogs)),
      worker_(new SeriesFitWorker(this)),
      exportReport_(new QAction(tr("Export series &report..."), this)),
      exportFits_(new QAction(tr("Export series &fits picture..."), this)),
      exportEyring_(new QAction(tr("Export &Eyring picture..."), this)),
      cancelAction_(new QAction(tr("Cancel &series fit"), this)),
      openList_(new QAction(tr("Open series &list..."), this)),
      saveList_(new QAction(tr("Save series l&ist..."), this)) {
  setObjectName(QStringLiteral("seriesPanel"));
  setAccessibleName(tr("Series panel"));

  // Leaves every action disabled. The one that opens a list is enabled just below, refreshSpectra
  // enables saving once spectra are shown, and setRunning enables the exports once there is an
  // outcome.
  const auto describe = [](QAction* action, const QKeySequence& keys, const QString& tip) {
    action->setShortcut(keys);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    action->setEnabled(false);
  };
  describe(exportReport_, QKeySequence(QStringLiteral("Ctrl+Shift+R")),
           tr("Write the series fit's report as JSON (.json) or CSV (.csv), as vorlamm-fit "
              "series reports it"));
  describe(exportFits_, QKeySequence(),
           tr("Write the measured and fitted spectra of the series as a PNG or SVG picture"));
  describe(exportEyring_, QKeySequence(),
           tr("Write the Eyring plot of the series fit as a PNG or SVG picture"));
  // A dialog function that was not supplied counts like a dialog dismissed: the path stays empty
  // and nothing is written. The other choosers below follow the same rule.
  connect(exportReport_, &QAction::triggered, this, [this] {
    const QString path =
        dialogs_.chooseSeriesReportFile
            ? dialogs_.chooseSeriesReportFile(this, exportStart(QStringLiteral("series.json")))
            : QString();
    if (!path.isEmpty()) exportReport(path);
  });
  // Shared by both picture actions. The connections capture it by value, since this local is gone
  // by the time an action is triggered.
  const auto pictureExport = [this](bool eyring) {
    const QString title = eyring ? tr("Export Eyring picture") : tr("Export fits picture");
    const QString start =
        exportStart(eyring ? QStringLiteral("series-eyring.png") : QStringLiteral("series-fits.png"));
    const QString path =
        dialogs_.chooseSeriesPictureFile ? dialogs_.chooseSeriesPictureFile(this, title, start) : QString();
    if (!path.isEmpty()) exportPicture(path, eyring);
  };
  connect(exportFits_, &QAction::triggered, this, [pictureExport] { pictureExport(false); });
  connect(exportEyring_, &QAction::triggered, this, [pictureExport] { pictureExport(true); });
  describe(openList_, QKeySequence(),
           tr("Open the spectra of a series list, a file of lines 'PATH [KELVIN]' as vorlamm-fit series "
              "--list reads it, with their temperatures"));
  describe(saveList_, QKeySequence(),
           tr("Save the spectra shown with their temperatures as a series list, the paths relative to the "
              "list's folder"));
  openList_->setEnabled(true);
  openList_->setIconText(tr("Open list"));
  saveList_->setIconText(tr("Save list"));
  connect(openList_, &QAction::triggered, this, [this] {
    const QString path =
        dialogs_.chooseSeriesListToOpen ? dialogs_.chooseSeriesListToOpen(this, listFolder(false)) : QString();
    if (!path.isEmpty()) openSeriesList(path);
  });
  connect(saveList_, &QAction::triggered, this, [this] {
    const QString path = dialogs_.chooseSeriesListToSave
                             ? dialogs_.chooseSeriesListToSave(this, listFolder(true) + QStringLiteral("/series.list"))
                             : QString();
    if (!path.isEmpty()) saveSeriesList(path);
  });

  tabs_ = new QTabWidget(this);
  tabs_->setAccessibleName(tr("Series tabs"));
  tabs_->addTab(buildSeriesTab(), tr("Series"));
  // An empty chart with a title that says what to do holds the place until showOutcome swaps in
  // the first real plot.
  eyringView_ = new QChartView(new QChart, tabs_);
  eyringView_->setAccessibleName(tr("Eyring plot"));
  eyringView_->setToolTip(
      tr("ln(k/T) against 1000/T: the one-at-a-time rates with their errors, the global fit's "
         "line and its 95 % band"));
  eyringView_->setRenderHint(QPainter::Antialiasing);
  eyringView_->chart()->setTitle(tr("Fit a series to draw its Eyring plot"));
  tabs_->addTab(eyringView_, tr("Eyring"));
  setWidget(tabs_);

  // The stage is kept in stage_ because the iteration reports that follow carry no stage name, and
  // their line begins with it.
  connect(worker_, &SeriesFitWorker::stageStarted, this, [this](const QString& stage) {
    stage_ = capitalised(stage);
    progress_->setText(stage_ + QStringLiteral("…"));
  });
  connect(worker_, &SeriesFitWorker::iterationDone, this, [this](int iteration, double cost) {
    progress_->setText(tr("%1: iteration %2, cost %3").arg(stage_).arg(iteration).arg(valueText(cost)));
  });
  connect(worker_, &SeriesFitWorker::replicatesDone, this, [this](int done, int total) {
    progress_->setText(tr("Monte Carlo: %1 of %2 series").arg(done).arg(total));
  });
  connect(worker_, &SeriesFitWorker::finished, this, &SeriesPanel::showOutcome);
  // The outcome of an earlier fit is left as it was, and the text says so. A cancel that stops
  // only the Monte Carlo does not come here: it arrives as finished, with the global fit in it.
  connect(worker_, &SeriesFitWorker::cancelled, this, [this] {
    setRunning(false);
    progress_->setText(outcome_ ? tr("Cancelled; the results shown are those of the last fit")
                                : tr("Cancelled"));
    emit fitEnded();
  });
  connect(worker_, &SeriesFitWorker::failed, this, [this](const QString& message) {
    setRunning(false);
    progress_->setText(tr("The series fit failed"));
    showError(message);
    emit fitEnded();
  });
  if (model_) {
    connect(model_, &ModelPanel::spinSystemChanged, this, [this] { markStale(tr("the spin system changed")); });
  }
  for (QCheckBox* box : {freeShift_, freeWidth_, freePhase_, freeDrift_})
    connect(box, &QCheckBox::toggled, this, [this] { markStale(tr("the free extras changed")); });
  if (files_) {
    connect(files_, &SpectrumFiles::changed, this, &SeriesPanel::refreshSpectra);
    // Queued: a temperature typed into the table changes it while its editor commits.
    connect(files_, &SpectrumFiles::temperaturesChanged, this, &SeriesPanel::refreshSpectra,
            Qt::QueuedConnection);
  }

  // Restoring the boxes can emit toggled and so call markStale, which does nothing while there is
  // no outcome. setRunning(false) then puts the buttons and actions into their idle state.
  restoreSettings();
  refreshSpectra();
  setRunning(false);
}

// Builds the widgets of the first tab and keeps in members those that other methods read or fill.
// The actions must exist beforehand, because their tool buttons take text, tooltip and enabled
// state from them.
QWidget* SeriesPanel::buildSeriesTab() {
  // Side by side, so that the tab fits a low screen: on the left what is fitted and how,
  // with Fit series; on the right the results, the activation parameters, the warnings
  // and the exports. Texts that grow with a fit scroll in a box of their own, and the
  // whole tab scrolls rather than make the window taller than the screen.
  auto* sides = new QSplitter(Qt::Horizontal);
  sides->setObjectName(QStringLiteral("seriesSetupAndResults"));
  sides->setChildrenCollapsible(false);
  auto* tab = new QWidget(sides);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* side = new QWidget(sides);
  auto* resultsLayout = new QVBoxLayout(side);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  sides->addWidget(tab);
  sides->addWidget(side);
  sides->setStretchFactor(0, 2);
  sides->setStretchFactor(1, 3);

  auto* spectraRow = new QHBoxLayout;
  spectraRow->addWidget(new QLabel(tr("Spectra of the series"), tab), 1);
  for (QAction* action : {openList_, saveList_}) {
    auto* button = new QToolButton(tab);
    button->setDefaultAction(action);
    // The accessible name is the action's text without the mnemonic sign and the dots: "Open
    // series &list..." becomes "Open series list". text() returns a copy, so the action keeps its
    // own.
    button->setAccessibleName(action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    spectraRow->addWidget(button);
  }
  layout->addLayout(spectraRow);
  spectra_ = new QTableWidget(0, 2, tab);
  spectra_->setAccessibleName(tr("Series spectra"));
  spectra_->setToolTip(
      tr("The spectra shown and their temperatures in kelvin: from the data, or typed where the "
         "data has none (kept for the file); clear a typed cell to take the data's again"));
  spectra_->setHorizontalHeaderLabels({tr("File"), tr("T / K")});
  spectra_->horizontalHeader()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
  spectra_->verticalHeader()->setVisible(false);
  spectra_->setMinimumHeight(kTableMinimumHeight);
  layout->addWidget(spectra_, 1);
  // itemChanged also fires when code fills a cell, not just when the user types, which is why
  // refreshSpectra blocks the table's signals.
  connect(spectra_, &QTableWidget::itemChanged, this, &SeriesPanel::takeTemperature);

  auto* freeRow = new QHBoxLayout;
  freeRow->addWidget(new QLabel(tr("Free:"), tab));
  freeShift_ = freeBox(tr("Shift"), tr("Fit each spectrum's offset of all lines, in Hz"), tab);
  freeWidth_ = freeBox(tr("Width"), tr("Fit each spectrum's extra line width, in Hz"), tab);
  freePhase_ = freeBox(tr("Phase"), tr("Fit each spectrum's zero-order phase"), tab);
  freeDrift_ = freeBox(tr("Drift"),
                       tr("Fit each site's shift drift with temperature, in ppm/K, shared by "
                          "the series"),
                       tab);
  for (QCheckBox* box : {freeShift_, freeWidth_, freePhase_, freeDrift_}) freeRow->addWidget(box);
  freeRow->addStretch(1);
  layout->addLayout(freeRow);

  auto* form = new QFormLayout;
  monteCarlo_ = new QSpinBox(tab);
  monteCarlo_->setRange(0, kMostReplicates);
  monteCarlo_->setAccessibleName(tr("Monte-Carlo count"));
  monteCarlo_->setToolTip(tr("Synthetic series refitted for Monte-Carlo errors after the fit; 0: none"));
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(monteCarlo_);
  monteCarloCost_ = new ResultLabel(tr("Monte-Carlo cost"), tab);
  countRow->addWidget(monteCarloCost_, 1);
  form->addRow(tr("Monte-Carlo series"), countRow);
  connect(monteCarlo_, &QSpinBox::valueChanged, this, &SeriesPanel::showMonteCarloCost);
  auto* windowRow = new QHBoxLayout;
  windowFrom_ = new QLineEdit(tab);
  windowTo_ = new QLineEdit(tab);
  windowFrom_->setAccessibleName(tr("Window from"));
  windowTo_->setAccessibleName(tr("Window to"));
  const QString windowTip =
      tr("The part of the spectra fitted, in ppm; leave both ends empty to fit the range the chart shows");
  for (QLineEdit* field : {windowFrom_, windowTo_}) {
    field->setPlaceholderText(tr("shown range"));
    field->setToolTip(windowTip);
  }
  windowRow->addWidget(windowFrom_);
  windowRow->addWidget(new QLabel(tr("to"), tab));
  windowRow->addWidget(windowTo_);
  windowRow->addWidget(new QLabel(tr("ppm"), tab));
  form->addRow(tr("Window"), windowRow);
  auto* shiftsRow = new QHBoxLayout;
  shiftsAt_ = new QLineEdit(tab);
  shiftsAt_->setAccessibleName(tr("Shifts read at"));
  shiftsAt_->setPlaceholderText(tr("lowest T"));
  shiftsAt_->setToolTip(
      tr("The temperature in kelvin at which the spin system's shifts were read; empty: the series' lowest "
         "temperature, where resolved lines are read. With Drift free each site's shift there is fitted "
         "too."));
  shiftsRow->addWidget(shiftsAt_);
  shiftsRow->addWidget(new QLabel(tr("K"), tab));
  shiftsRow->addStretch(1);
  form->addRow(tr("Shifts read at"), shiftsRow);
  layout->addLayout(form);

  auto* buttonRow = new QHBoxLayout;
  fitButton_ = new QPushButton(tr("Fit series"), tab);
  fitButton_->setAccessibleName(tr("Fit series"));
  fitButton_->setToolTip(
      tr("Fit the activation parameters to all spectra at once with the model panel's spin system"));
  cancelButton_ = new QPushButton(tr("Cancel"), tab);
  cancelButton_->setAccessibleName(tr("Cancel"));
  cancelButton_->setToolTip(
      tr("Stop the series fit; the results of the last fit stay, or those of the global fit when only its "
         "Monte Carlo runs"));
  buttonRow->addWidget(fitButton_);
  buttonRow->addWidget(cancelButton_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);
  connect(fitButton_, &QPushButton::clicked, this, [this] { fitSeries(); });
  connect(cancelButton_, &QPushButton::clicked, this, &SeriesPanel::cancel);
  // The standard cancel key, Escape on the common platforms. setRunning switches this action
  // together with the button, so the key is not taken while no fit runs.
  cancelAction_->setShortcut(QKeySequence::Cancel);
  cancelAction_->setToolTip(cancelButton_->toolTip());
  cancelAction_->setStatusTip(cancelButton_->toolTip());
  connect(cancelAction_, &QAction::triggered, this, &SeriesPanel::cancel);

  progress_ = new ResultLabel(tr("Series progress"), tab);
  progress_->setToolTip(tr("The fit's stage, iteration and cost, or how the last fit ended"));
  layout->addWidget(progress_);

  // The count of 11, the header labels and the Result... column constants used by showOutcome and
  // showWarnings have to agree. A column added or moved needs all three changed together.
  results_ = new QTableWidget(0, 11, side);
  results_->setAccessibleName(tr("Series results"));
  results_->setToolTip(
      tr("Each spectrum's rate from the global fit and fitted on its own, with standard errors, the rms "
         "residual and the chi-square per point of the global fit (about 1 for a fit to the noise), the "
         "fitted offset and extra width when free, and the spectrum's warnings; select a row to draw its fit "
         "and residual"));
  results_->setHorizontalHeaderLabels({tr("T / K"), tr("k / s⁻¹"), tr("σ(k)"), tr("single k / s⁻¹"),
                                       tr("σ(single k)"), tr("shift / Hz"), tr("width / Hz"), tr("RMS"),
                                       tr("χ²/point"), tr("Check"), tr("File")});
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The signal's first argument is the new current row. It is -1 when no cell is current, and
  // showSpectrumFit turns that down.
  connect(results_, &QTableWidget::currentCellChanged, this,
          [this](int row) { showSpectrumFit(row); });
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->verticalHeader()->setVisible(false);
  results_->setMinimumHeight(kTableMinimumHeight);
  resultsLayout->addWidget(results_, 3);

  auto* texts = new QScrollArea(side);
  texts->setObjectName(QStringLiteral("seriesSummaryAndWarnings"));
  texts->setWidgetResizable(true);
  texts->setFrameShape(QFrame::NoFrame);
  texts->setFocusPolicy(Qt::NoFocus);  // focus goes to the controls, which it scrolls into view
  texts->setMinimumHeight(kTableMinimumHeight / 2);
  auto* textsContents = new QWidget(texts);
  auto* textsLayout = new QVBoxLayout(textsContents);
  textsLayout->setContentsMargins(0, 0, 0, 0);
  texts->setWidget(textsContents);
  resultsLayout->addWidget(texts, 2);

  summary_ = new ResultLabel(tr("Series summary"), textsContents);
  summary_->setToolTip(
      tr("The activation parameters of the global fit with their standard errors from its covariance"));
  textsLayout->addWidget(summary_);

  warnings_ = new ResultLabel(tr("Series warnings"), textsContents);
  warnings_->setToolTip(tr("What in the last fit's numbers needs a look before they are used, and what to check"));
  // Hidden until the first outcome: showWarnings shows it, and from then on it stays visible, with
  // "No warnings" when there are none.
  warnings_->hide();
  textsLayout->addWidget(warnings_);
  textsLayout->addStretch(1);

  auto* exportRow = new QHBoxLayout;
  for (QAction* action : {exportReport_, exportFits_, exportEyring_}) {
    auto* button = new QToolButton(side);
    button->setDefaultAction(action);
    button->setAccessibleName(action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    exportRow->addWidget(button);
  }
  exportRow->addStretch(1);
  resultsLayout->addLayout(exportRow);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("seriesTabScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // focus goes to the controls, which it scrolls into view
  // The splitter was made without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(sides);
  return scroll;
}

// Brings back the options of the last session. A setting never stored falls back to an unchecked
// box, a count of 0 or an empty field, which together mean a plain fit of the range shown.
void SeriesPanel::restoreSettings() {
  const QSettings settings;
  freeShift_->setChecked(settings.value(kSeriesFreeShift, false).toBool());
  freeWidth_->setChecked(settings.value(kSeriesFreeWidth, false).toBool());
  freePhase_->setChecked(settings.value(kSeriesFreePhase, false).toBool());
  freeDrift_->setChecked(settings.value(kSeriesFreeDrift, false).toBool());
  // Capped here as well as in saveSettings, so a stored count above the limit does not get through
  // either: 5000 comes back as 200.
  monteCarlo_->setValue(std::min(settings.value(kSeriesMonteCarlo, 0).toInt(), kMostRememberedReplicates));
  // Called outright because the spin box emits valueChanged only when its value really changes,
  // and a restored count may equal the one it already has.
  showMonteCarloCost();
  windowFrom_->setText(settings.value(kSeriesWindowFrom).toString());
  windowTo_->setText(settings.value(kSeriesWindowTo).toString());
  shiftsAt_->setText(settings.value(kSeriesShiftsAt).toString());
}

// The window ends and the shift temperature are stored as the text typed, not as numbers. They are
// checked when a fit starts, so an unfinished entry survives a restart as it stands.
void SeriesPanel::saveSettings(QSettings& settings) const {
  settings.setValue(kSeriesFreeShift, freeShift_->isChecked());
  settings.setValue(kSeriesFreeWidth, freeWidth_->isChecked());
  settings.setValue(kSeriesFreePhase, freePhase_->isChecked());
  settings.setValue(kSeriesFreeDrift, freeDrift_->isChecked());
  settings.setValue(kSeriesMonteCarlo, std::min(monteCarlo_->value(), kMostRememberedReplicates));
  settings.setValue(kSeriesWindowFrom, windowFrom_->text());
  settings.setValue(kSeriesWindowTo, windowTo_->text());
  settings.setValue(kSeriesShiftsAt, shiftsAt_->text().trimmed());
}

// Puts the cost of the chosen count beside the box, taking each synthetic series as about one more
// fit. A count of 0 leaves the text empty.
void SeriesPanel::showMonteCarloCost() {
  const int count = monteCarlo_->value();
  QString cost;
  // Both places marked %1 are filled by the first arg(). A count of 500 reads "500 Monte-Carlo
  // series: about 500 times the fit again after it; the next start comes back with 200"; a count
  // of exactly 200 takes the shorter text, as it is remembered in full.
  if (count > kMostRememberedReplicates) {
    cost = tr("%1 Monte-Carlo series: about %1 times the fit again after it; the next start comes back with "
              "%2")
               .arg(count)
               .arg(kMostRememberedReplicates);
  } else if (count > 0) {
    cost = tr("%1 Monte-Carlo series: about %1 times the fit again after it").arg(count);
  }
  monteCarloCost_->setText(cost);
}

// Rebuilds the whole table from the list of files, whatever changed. It runs after the spectra
// change, after their temperatures change and after each edit of a temperature, sometimes twice in
// a row, so it has to remain harmless to repeat.
void SeriesPanel::refreshSpectra() {
  if (!files_) return;
  const std::vector<ShownSpectrum>& shown = files_->shown();
  saveList_->setEnabled(!shown.empty());
  // Without the blocker, setting a temperature cell would emit itemChanged, takeTemperature would
  // take it for typing and queue another refresh, and the two would call each other without end.
  const QSignalBlocker blocker(spectra_);
  spectra_->setRowCount(static_cast<int>(shown.size()));
  for (int row = 0; row < spectra_->rowCount(); ++row) {
    const QString& path = shown[static_cast<std::size_t>(row)].path;
    const std::optional<double> recorded = shown[static_cast<std::size_t>(row)].spectrum.temperature;
    spectra_->setItem(row, FileColumn, readOnlyItem(QFileInfo(path).fileName(), path));
    const std::optional<double> T = files_->temperatureOf(shown[static_cast<std::size_t>(row)]);
    auto* cell = new QTableWidgetItem(T ? text(shortestRealText(*T)) : QString());
    // The cell carries its file's path, so that takeTemperature knows which spectrum was edited
    // without relying on the row.
    cell->setData(Qt::UserRole, path);
    const QString fromData = recorded ? tr("the data records %1 K").arg(text(shortestRealText(*recorded)))
                                      : tr("the data records no temperature");
    // A typed temperature is set in italics, and its tooltip still tells what the data records, so
    // the user can see what clearing the cell brings back. The typed case is tested first because
    // a file can have both.
    if (files_->typedTemperature(path)) {
      QFont font = cell->font();
      font.setItalic(true);
      cell->setFont(font);
      cell->setToolTip(tr("Typed; %1. Clear the cell to take the data's.").arg(fromData));
    } else if (recorded) {
      cell->setToolTip(tr("From the data; type another temperature in kelvin to replace it"));
    } else {
      cell->setToolTip(tr("The data records no temperature: type it in kelvin"));
    }
    spectra_->setItem(row, TemperatureColumn, cell);
  }
}

// Passes an edited temperature on to the list of files. An emptied cell withdraws the typed value,
// and a valid number replaces it. The cell itself is not corrected here but by the refresh queued
// at the end.
void SeriesPanel::takeTemperature(QTableWidgetItem* item) {
  if (item == nullptr || item->column() != TemperatureColumn) return;
  const QString path = item->data(Qt::UserRole).toString();
  const QString typed = item->text().trimmed();
  if (typed.isEmpty()) {
    if (files_) files_->setTypedTemperature(path, std::nullopt);
  } else {
    const NumberRule rule{tr("temperature"), 0.0, false};
    const std::optional<double> T = NumberTable::parseCell(typed, rule);
    // A text that is no valid temperature leaves the list of files unchanged. The reason goes to
    // the progress line rather than a dialog, and the queued refresh puts the former value back
    // into the cell.
    if (!T) {
      progress_->setText(tr("'%1' is no temperature for %2: give a number of kelvin above 0")
                             .arg(typed, QFileInfo(path).fileName()));
    } else if (files_) {
      files_->setTypedTemperature(path, *T);
    }
  }
  // Shown again after the edit has finished committing: the typed value as a number, or
  // the cell as it was.
  QMetaObject::invokeMethod(this, &SeriesPanel::refreshSpectra, Qt::QueuedConnection);
}

// Finds the range to fit, in ppm. An empty result has two meanings: with `problem` still empty the
// whole spectra are to be fitted, and with `problem` filled the input was refused. Callers must
// therefore pass an empty string and test it rather than the result. Typed ends take precedence
// over the range shown.
std::optional<PpmRange> SeriesPanel::window(double Larmour, QString& problem) const {
  const QString from = windowFrom_->text().trimmed(), to = windowTo_->text().trimmed();
  // One end typed is enough to ask for a window, so an end left empty is parsed like the other and
  // not taken as open.
  if (!from.isEmpty() || !to.isEmpty()) {
    const NumberRule rule{tr("window end"), std::nullopt, true};
    const std::optional<double> a = NumberTable::parseCell(from, rule), b = NumberTable::parseCell(to, rule);
    if (!a || !b) {
      problem = tr("The window takes two numbers of ppm, from and to (or neither, for the range "
                   "shown); '%1' to '%2' is not one")
                    .arg(from, to);
      return std::nullopt;
    }
    return PpmRange{*a, *b};
  }
  // The range shown; all of every spectrum when the chart shows all of them.
  if (!chart_) return std::nullopt;
  const PlotRange shown = chart_->visibleRange(), all = chart_->fullRange();
  // A view that reaches the data's limits on both sides, or beyond them, counts as no window. With
  // data from 0 to 10 ppm, a view of -1 to 11 gives none, while a view of 2 to 10 gives the window
  // 2 to 10.
  if (shown.xMin <= all.xMin && shown.xMax >= all.xMax) return std::nullopt;
  if (chart_->frequencyAxis().unit == FrequencyUnit::Ppm) return PpmRange{shown.xMin, shown.xMax};
  // An axis in Hz: the fit turns ppm into Hz with the spin system's frequency, so divide by it.
  if (!(Larmour > 0)) {
    // The test above is written as a negated comparison so that a frequency that is not a number
    // ends here too, as well as zero and negative ones.
    problem = tr("The range shown is in Hz and the spin system has no spectrometer frequency");
    return std::nullopt;
  }
  // A view of 800 to 2000 Hz with a spectrometer frequency of 400 MHz gives the window 2 to 5 ppm.
  return PpmRange{shown.xMin / Larmour, shown.xMax / Larmour};
}

// Follows the same contract as window(): an empty field is no error and leaves the choice of the
// lowest temperature to the fit, and a text that cannot be used fills `problem`.
std::optional<double> SeriesPanel::shiftsAt(QString& problem) const {
  const QString typed = shiftsAt_->text().trimmed();
  if (typed.isEmpty()) return std::nullopt;
  const std::optional<double> T = NumberTable::parseCell(typed, NumberRule{tr("temperature"), 0.0, false});
  if (!T) {
    problem = tr("'%1' is no temperature for the shifts: give the kelvin at which the spin system's shifts "
                 "were read, or leave the field empty for the series' lowest temperature")
                  .arg(typed);
  }
  return T;
}

// Suggests a folder for the list dialogs. Saving prefers the folder of the first spectrum shown,
// opening prefers that of the last list used, and each falls back on the other. The result is
// empty when no spectrum is shown and no list folder is remembered.
QString SeriesPanel::listFolder(bool spectraFirst) const {
  const QString spectra =
      files_ && !files_->shown().empty() ? QFileInfo(files_->shown().front().path).absolutePath() : QString();
  const QString list = QSettings().value(kSeriesListFolder).toString();
  if (spectraFirst) return spectra.isEmpty() ? list : spectra;
  return list.isEmpty() ? spectra : list;
}

// Takes over the temperatures of a list and asks, through spectraListed, for the files that are
// not shown yet to be opened. The list is read to its end before anything is set, so one that
// cannot be read changes neither temperatures nor spectra.
bool SeriesPanel::openSeriesList(const QString& path) {
  if (!files_) return false;
  const QString list = QFileInfo(path).absoluteFilePath();
  std::vector<SeriesEntry> entries;
  try {
    entries = readSeriesList(list.toStdString());
  } catch (const std::exception& error) {  // DataFileError names the list and the line
    showError(text(withFullStop(fileErrorReason(list, error).toStdString())));
    return false;
  }
  QSettings().setValue(kSeriesListFolder, QFileInfo(list).absolutePath());
  // The temperatures first, so that the spectra show with them as they open.
  const QStringList shown = files_->paths();
  QStringList toOpen;
  for (const SeriesEntry& entry : entries) {
    // A path through the list's folder, "../spectra/T300.txt", names its file as File > Open does.
    const QString spectrum = QDir::cleanPath(QFileInfo(text(entry.path)).absoluteFilePath());
    // Applies to spectra already shown as well, so opening a list can replace temperatures typed
    // before. An entry without one leaves the file's temperature as it is.
    if (entry.temperature) files_->setTypedTemperature(spectrum, entry.temperature);
    // The paths are compared in their clean absolute form, and a file that the list names twice is
    // asked for once.
    if (!shown.contains(spectrum) && !toOpen.contains(spectrum)) toOpen << spectrum;
  }
  if (!toOpen.isEmpty()) emit spectraListed(toOpen);
  // The signal for changed temperatures is queued, so the table is refreshed here to show them
  // before this method returns.
  refreshSpectra();
  return true;
}

// Composes the list in memory, parses it back and writes it only if every entry comes out as the
// spectrum it stands for. A list that fails this check never reaches the disk, so a file already
// at that path keeps its content.
bool SeriesPanel::saveSeriesList(const QString& path) {
  if (!files_ || files_->shown().empty()) {
    showError(tr("There are no spectra to list: open the spectra of the series first."));
    return false;
  }
  const QString list = QFileInfo(path).absoluteFilePath();
  const QDir folder = QFileInfo(list).absoluteDir();
  std::string content = "# A temperature series: each spectrum, from this list's folder, and its temperature in kelvin\n";
  for (const ShownSpectrum& spectrum : files_->shown()) {
    // Paths relative to the list's folder let the folder be moved together with its spectra.
    std::string line = QDir::fromNativeSeparators(folder.relativeFilePath(spectrum.path)).toStdString();
    // A file T300.txt beside the list at 298.15 K gives the line "T300.txt 298.15". Without a
    // temperature the path stands alone.
    if (const std::optional<double> T = files_->temperatureOf(spectrum)) line += ' ' + shortestRealText(*T);
    content += line + '\n';
  }
  // Read back as vorlamm-fit would read it: a name that ends in a number after a blank, or
  // starts with '#' or ';', would name another file or none.
  std::vector<SeriesEntry> back;
  try {
    back = parseSeriesList(content, list.toStdString());
  } catch (const DataFileError&) {  // every line skipped: no entries
  }
  for (std::size_t i = 0; i < files_->shown().size(); ++i) {
    const ShownSpectrum& spectrum = files_->shown()[i];
    // The sizes are compared first, which also keeps back[i] within its bounds when lines were
    // skipped. A file named "run 300" without a temperature would come back as "run" at 300 K, and
    // the comparison of paths stops it.
    if (back.size() != files_->shown().size() ||
        QDir::cleanPath(QFileInfo(text(back[i].path)).absoluteFilePath()) != QDir::cleanPath(spectrum.path) ||
        back[i].temperature != files_->temperatureOf(spectrum)) {
      showError(tr("%1: the name of %2 would read back as another (a list takes a last field that is a number "
                   "as the temperature, and skips lines that begin with # or ;); rename the file.")
                    .arg(list, spectrum.path));
      return false;
    }
  }
  try {
    TextFileWriter file(list.toStdString());
    file.write(content);
    // Closed inside the try block, so that an error thrown on closing is shown as well and the
    // folder is not remembered for a list that failed.
    file.close();
  } catch (const std::exception& error) {
    showError(tr("%1: %2").arg(list, errorMessage(error)));
    return false;
  }
  QSettings().setValue(kSeriesListFolder, folder.absolutePath());
  return true;
}

// Checks the input, gathers it into a job and starts the worker. True means only that the fit has
// begun; its results come later through the worker's signals. Every refusal happens before
// anything of the last fit is touched, so its results stay on show.
bool SeriesPanel::fitSeries() {
  if (worker_->running() || !files_ || !model_) return false;
  const std::vector<ShownSpectrum>& shown = files_->shown();
  if (shown.size() < 2) {
    showError(tr("A series fit needs two spectra at least; %1 shown. Open the spectra of the series first.")
                  .arg(shown.size()));
    return false;
  }
  SeriesFitJob job;
  QStringList without;
  // Goes through all spectra before complaining, so that one message names every file that lacks a
  // temperature.
  for (const ShownSpectrum& spectrum : shown) {
    const std::optional<double> T = files_->temperatureOf(spectrum);
    if (!T) without << spectrum.path;
    job.entries.push_back({spectrum.path.toStdString(), T});
  }
  if (!without.isEmpty()) {
    showError(tr("No temperature for %1: type it in kelvin in the T / K column of the Series tab.")
                  .arg(without.join(QStringLiteral(", "))));
    return false;
  }
  try {
    job.system = model_->modelSystem();
  } catch (const std::exception& error) {
    showError(tr("The model panel's spin system cannot be fitted: %1").arg(errorMessage(error)));
    return false;
  }
  QString problem;
  // The spin system has to be read first, since its frequency converts a range shown in Hz.
  // `problem` is still empty when shiftsAt gets it, because a refused window has already returned.
  job.window = window(job.system.Larmour, problem);
  if (!problem.isEmpty()) {
    showError(problem + QLatin1Char('.'));
    return false;
  }
  job.shiftsAt = shiftsAt(problem);
  if (!problem.isEmpty()) {
    showError(problem + QLatin1Char('.'));
    return false;
  }
  job.measuredInPpm = files_->measuredInPpm();
  job.free.shift = freeShift_->isChecked();
  job.free.width = freeWidth_->isChecked();
  job.free.phase = freePhase_->isChecked();
  job.free.drift = freeDrift_->isChecked();
  job.monteCarlo = monteCarlo_->value();
  // The job is moved away here and must not be read afterwards. The worker refuses when another
  // fit is running, and the panel's state is then left alone.
  if (!worker_->start(std::move(job))) return false;
  // Kept apart from fittedSpinSystem_ until the fit finishes. If this fit is cancelled or fails, a
  // report exported afterwards still names the spin system that belongs to the results on show.
  startedSpinSystem_ = model_->spinSystemPath();
  // The worker loads the files before the fit reports its first stage, so the panel names this
  // phase itself.
  stage_ = tr("Reading the spectra");
  progress_->setText(stage_ + QStringLiteral("…"));
  setRunning(true);
  return true;
}

// Only asks the worker to stop. The buttons stay in their running state until one of the ending
// signals arrives and calls setRunning(false).
void SeriesPanel::cancel() {
  if (!worker_->running()) return;
  worker_->cancel();
  progress_->setText(tr("Cancelling…"));
}

// Switches the controls between idle and running. The exports need an outcome and are also
// disabled during a run, even though the results of the fit before are still on show.
void SeriesPanel::setRunning(bool running) {
  fitButton_->setEnabled(!running);
  cancelButton_->setEnabled(running);
  cancelAction_->setEnabled(running);
  for (QAction* action : {exportReport_, exportFits_, exportEyring_})
    action->setEnabled(!running && outcome_);
}

// Keeps the outcome and fills the table, the warnings, the summary, the plot and the progress line
// from it. Row i of the table stands for spectrum i of the outcome, and showSpectrumFit and
// showWarnings count on that, so the rows must not be sorted on their own.
void SeriesPanel::showOutcome(std::shared_ptr<const SeriesFitOutcome> outcome) {
  outcome_ = std::move(outcome);
  fittedSpinSystem_ = startedSpinSystem_;
  const SeriesFitResult& fit = outcome_->fit;
  const std::vector<SeriesSpectrum>& spectra = outcome_->spectra;

  // Taking rows away may move the current cell and so call showSpectrumFit, which is why outcome_
  // was replaced before this line.
  results_->setRowCount(static_cast<int>(spectra.size()));
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const int row = static_cast<int>(i);
    // The fit's entries run parallel to the spectra: the same index means the same file.
    const SeriesSpectrumFit& f = fit.spectra[i];
    const QString file = QFileInfo(text(spectra[i].file)).fileName();
    results_->setItem(row, ResultTemperature, readOnlyItem(valueText(spectra[i].temperature)));
    results_->setItem(row, ResultRate, readOnlyItem(valueText(f.rate.value)));
    results_->setItem(row, ResultRateError, readOnlyItem(errorText(f.rate.error)));
    // A rate at a limit says so, as the text report does: the spectrum does not determine it.
    results_->setItem(row, ResultSingleRate,
                      readOnlyItem(valueText(f.single.rate.value) + (f.single.rateAtLimit ? tr(" (at a limit)") : QString()),
                                   f.single.rateAtLimit ? tr("At a limit of the rate fit: the spectrum alone does "
                                                             "not determine its rate")
                                                        : QString()));
    results_->setItem(row, ResultSingleRateError, readOnlyItem(errorText(f.single.rate.error)));
    const auto extra = [](const std::optional<FittedValue>& v) {
      return v ? text(fittedValueText(*v)) : QStringLiteral("–");
    };
    results_->setItem(row, ResultShift, readOnlyItem(extra(f.shift)));
    results_->setItem(row, ResultWidth, readOnlyItem(extra(f.width)));
    results_->setItem(row, ResultRms, readOnlyItem(text(significantText(f.rmsResidual, 4))));
    results_->setItem(row, ResultChiSquare, readOnlyItem(text(significantText(f.chiSquarePerPoint, 3))));
    results_->setItem(row, ResultFile, readOnlyItem(file, text(spectra[i].file)));
  }
  // Comes after the rows have been made, since it fills their Check cells, and before the columns
  // are resized, so that the warning codes count towards the width.
  showWarnings(*outcome_);
  results_->resizeColumnsToContents();

  QString summary =
      tr("ΔH‡ = %1, ΔS‡ = %2, ΔG‡(298.15 K) = %3, ΔH‡–ΔS‡ correlation %4")
          .arg(fittedText(fit.dH, tr("kJ/mol")), fittedText(fit.dS, tr("J/(mol K)")),
               fittedText(fit.dG298, tr("kJ/mol")),
               fit.dHdSCorrelation ? text(significantText(*fit.dHdSCorrelation, 4)) : tr("not determined"));
  summary += tr("\nShifts read at %1 K (%2); χ² per point %3, errors %4")
                 .arg(valueText(fit.shiftsAt),
                      fit.shiftsAtGiven ? tr("as given") : tr("the lowest temperature of the series"),
                      text(significantText(fit.chiSquarePerPoint, 3)),
                      fit.errorsScaled ? tr("scaled by the χ² per degree of freedom")
                                       : tr("as the measured noise gives them"));
  // Sites are numbered from 1 for the reader. The drift is tested against its own length, so a
  // site that has a fitted shift but no drift is listed with the shift alone.
  if (!fit.siteShifts.empty()) {
    QStringList sites;
    for (std::size_t j = 0; j < fit.siteShifts.size(); ++j) {
      QString site = tr("site %1: %2 ppm").arg(j + 1).arg(text(fittedValueText(fit.siteShifts[j])));
      if (j < fit.drift.size()) site += tr(", drift %1 ppm/K").arg(text(fittedValueText(fit.drift[j])));
      sites << site;
    }
    summary += tr("\nAt %1 K: %2").arg(valueText(fit.shiftsAt), sites.join(QStringLiteral("; ")));
  }
  if (const auto& mc = outcome_->monteCarlo) {
    // A spread that could not be determined is given in words, so that it does not pass for a
    // standard error of zero.
    const auto sd = [](const std::optional<MonteCarloSpread>& s) {
      return s ? text(significantText(s->sd, kReportErrorDigits)) : tr("not determined");
    };
    summary += tr("\nMonte Carlo, %1 series (%2 failed): σ(ΔH‡) = %3 kJ/mol, σ(ΔS‡) = %4 J/(mol K), "
                  "σ(ΔG‡(298.15 K)) = %5 kJ/mol")
                   .arg(mc->replicates)
                   .arg(mc->failed)
                   .arg(sd(mc->dH), sd(mc->dS), sd(mc->dG298));
  }
  summary_->setText(summary);
  // Takes away the grey that markStale puts on, as these numbers belong to the present input
  // again. The stale line itself went when the text was replaced.
  summary_->setStyleSheet(QString());
  results_->setStyleSheet(QString());

  // QChartView gives up its ownership of the old chart when another is set, so the old one is
  // fetched first and deleted once the view no longer uses it.
  QChart* old = eyringView_->chart();
  eyringView_->setChart(seriesEyringChart(spectra, fit));
  delete old;

  QString ended =
      tr("Fitted %1 spectra, %2 points: %3 iterations, %4")
          .arg(spectra.size())
          .arg(fit.points)
          .arg(fit.iterations)
          .arg(fit.converged
                   ? tr("converged")
                   : tr("not converged (%1); the best point found is shown").arg(text(fit.solverMessage)));
  const auto& window = outcome_->job.window;
  // The window is read from the job that was fitted and not from the fields, which may have been
  // edited while the fit ran.
  ended += window
               ? tr("; window %1 to %2 ppm")
                     .arg(text(significantText(window->fromPpm, 6)), text(significantText(window->toPpm, 6)))
               : tr("; whole spectra");
  if (outcome_->monteCarlo)
    ended += tr("; Monte Carlo %1 of %1 series").arg(outcome_->monteCarlo->replicates);
  if (outcome_->monteCarloCancelled) ended += tr("; Monte Carlo cancelled: the errors are the fit's own");
  progress_->setText(ended);
  // The notices go into the tooltip to keep the line short. A fit without notices puts the usual
  // tooltip back, so that those of an earlier fit do not linger.
  QStringList notices;
  for (const std::string& notice : outcome_->notices) notices << text(notice);
  progress_->setToolTip(notices.isEmpty()
                            ? tr("The fit's stage, iteration and cost, or how the last fit ended")
                            : tr("Notices of the fit:\n%1").arg(notices.join(QLatin1Char('\n'))));
  // Has to follow the assignment of outcome_, on which the exports depend: after the first fit
  // this call is what enables them.
  setRunning(false);
  // A spectrum chosen before shows its new fit.
  if (results_->currentRow() >= 0) showSpectrumFit(results_->currentRow());
  // Emitted last, as in the handlers for a cancelled and a failed fit, so that a listener finds
  // the panel idle and its texts up to date.
  emit fitEnded();
}

// Draws one spectrum's fit on the main chart and sends out its residuals at the same frequencies.
// Returns false, drawing nothing, without an outcome or a chart or for a row outside the spectra.
bool SeriesPanel::showSpectrumFit(int row) {
  if (!outcome_ || !chart_ || row < 0 || static_cast<std::size_t>(row) >= outcome_->spectra.size()) return false;
  const SeriesSpectrum& spectrum = outcome_->spectra[static_cast<std::size_t>(row)];
  const SeriesSpectrumFit& fit = outcome_->fit.spectra[static_cast<std::size_t>(row)];
  const QString name = QFileInfo(text(spectrum.file)).fileName();
  // On the chart's axis: ppm with the axis' spectrometer frequency, or the spin system's.
  const FrequencyAxis& axis = chart_->frequencyAxis();
  // The fitted spectra hold their frequencies in Hz. On a ppm axis at 400 MHz a point at 2000 Hz
  // is drawn at 5; on an axis in Hz the divisor is 1 and the values stay as they are.
  const double hzPerUnit =
      axis.unit == FrequencyUnit::Ppm ? axis.mhz.value_or(outcome_->job.system.Larmour) : 1.0;
  Spectrum curve;
  curve.name = tr("series fit, %1").arg(name).toStdString();
  curve.unit = axis.unit;
  curve.mhz = axis.mhz;
  curve.x.reserve(spectrum.frequencies.size());
  for (double hz : spectrum.frequencies) curve.x.push_back(hz / hzPerUnit);
  curve.y = fit.fitted;
  // Copied before the curve is moved into the chart, because the residuals sent out below need the
  // same frequencies.
  const std::vector<double> x = curve.x;
  chart_->setModelCurve(std::move(curve));
  emit residualsReady(name, x, fit.residuals);
  return true;
}

// Marks the results as belonging to earlier input without removing them, so they can still be read
// and exported. Before the first outcome there is nothing to mark.
void SeriesPanel::markStale(const QString& why) {
  if (!outcome_) return;
  QString shown = summary_->text();
  // One mark, the newest reason, before the activation parameters it concerns.
  if (shown.startsWith(QStringLiteral("(stale: "))) shown = shown.section(QLatin1Char('\n'), 1);
  summary_->setText(tr("(stale: %1)").arg(why) + QLatin1Char('\n') + shown);
  // The grey stays until showOutcome clears both style sheets; undoing the change that caused it
  // does not bring the colour back.
  summary_->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
  results_->setStyleSheet(QStringLiteral("QTableWidget { color: gray; }"));
}

// Shows the warnings in two places: all of them in the label, and those tied to one spectrum also
// in the Check cell of its row. A warning that names no spectrum appears in the label alone. The
// table must already have a row for each spectrum.
void SeriesPanel::showWarnings(const SeriesFitOutcome& outcome) {
  const std::vector<FitWarning>& warnings = outcome.warnings;
  QStringList lines;
  for (const FitWarning& w : warnings) lines << QStringLiteral("• ") + text(w.message);
  if (warnings.empty()) {
    warnings_->setText(tr("No warnings"));
    warnings_->setStyleSheet(QString());
  } else {
    warnings_->setText(tr("Warnings (%1): the numbers need a look before use\n").arg(warnings.size()) +
                       lines.join(QLatin1Char('\n')));
    warnings_->setStyleSheet(QStringLiteral("QLabel { color: #a40000; }"));
  }
  warnings_->show();

  // Each spectrum's row: a mark and the codes, the messages as its tooltip and accessible text.
  for (int row = 0; row < results_->rowCount(); ++row) {
    const std::string& file = outcome.spectra[static_cast<std::size_t>(row)].file;
    QStringList codes, messages;
    for (const FitWarning& w : warnings) {
      // Matched by the file text exactly as the outcome holds it, so a warning has to name its
      // spectrum in that same spelling to reach the row.
      if (w.spectrum && *w.spectrum == file) {
        codes << text(w.code);
        messages << text(w.message);
      }
    }
    // The cell is set even without a warning, which replaces the mark of an earlier fit in the
    // same row. Two codes are joined with a comma behind a single sign.
    auto* item = readOnlyItem(codes.isEmpty() ? QString() : QStringLiteral("⚠ ") + codes.join(QStringLiteral(", ")),
                              messages.join(QLatin1Char('\n')));
    item->setData(Qt::AccessibleTextRole,
                  messages.isEmpty() ? tr("No warning") : tr("Warning: %1").arg(messages.join(QLatin1Char(' '))));
    if (!codes.isEmpty()) item->setForeground(QColor(0xa4, 0, 0));
    results_->setItem(row, ResultWarning, item);
  }
}

// A panel built without this dialog function drops the message; callers still learn of the failure
// from the false they return.
void SeriesPanel::showError(const QString& message) {
  if (dialogs_.showError) dialogs_.showError(this, message);
}

// Suggests a path for an export dialog: the folder of the last export joined with the default
// name, or the bare name when no folder has been remembered.
QString SeriesPanel::exportStart(const QString& name) const {
  const QString folder = QSettings().value(kSeriesExportFolder).toString();
  return folder.isEmpty() ? name : folder + QStringLiteral("/") + name;
}

// Writes the last outcome as a report in the format its suffix names. The suffix is put into lower
// case first, so "series.JSON" is accepted, and it is checked before the file is opened, so a
// refused name leaves no file behind.
bool SeriesPanel::exportReport(const QString& path) {
  if (!outcome_) {
    showError(tr("There is no series fit to export yet: press Fit series first."));
    return false;
  }
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("json") && suffix != QStringLiteral("csv")) {
    showError(tr("%1: a report's name must end in .json or .csv.").arg(path));
    return false;
  }
  // Describes the fit on show and not the present state of the panel: the free extras come from
  // its job, and the spin system is the one it was started with. The Monte Carlo is passed as a
  // pointer into outcome_, null when there was none.
  const SeriesReportInput input{outcome_->spectra, outcome_->fit, outcome_->job.free,
                                outcome_->monteCarlo ? &*outcome_->monteCarlo : nullptr,
                                fittedSpinSystem_.toStdString()};
  try {
    TextFileWriter file(path.toStdString());
    file.write(suffix == QStringLiteral("json") ? seriesReportJson(input) : seriesReportCsv(input));
    file.close();
  } catch (const std::exception& error) {
    showError(tr("%1: %2").arg(path, errorMessage(error)));
    return false;
  }
  QSettings().setValue(kSeriesExportFolder, QFileInfo(path).absolutePath());
  return true;
}

// Writes one of the two pictures of the last outcome. The path is not checked here as it is for a
// report; what the writers object to comes back as an exception and is shown.
bool SeriesPanel::exportPicture(const QString& path, bool eyring) {
  if (!outcome_) {
    showError(tr("There is no series fit to export yet: press Fit series first."));
    return false;
  }
  try {
    if (eyring) {
      writeSeriesEyringPicture(path.toStdString(), outcome_->spectra, outcome_->fit);
    } else {
      writeSeriesFitsPicture(path.toStdString(), outcome_->spectra, outcome_->fit,
                             outcome_->job.system.Larmour);
    }
  } catch (const std::exception& error) {  // PictureError names the file
    showError(errorMessage(error));
    return false;
  }
  // The same setting as for the report, so the next export of any kind starts in the folder used
  // last. A failed export has returned before this and leaves it unchanged.
  QSettings().setValue(kSeriesExportFolder, QFileInfo(path).absolutePath());
  return true;
}

}  // namespace vorlamm
