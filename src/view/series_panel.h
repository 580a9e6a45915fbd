#pragma once
// The workbench's series panel, a dock of the viewer: the spectra shown as a temperature
// series, fitted at once for the activation parameters with the model panel's spin system
// (fit/series_fit.h). Tab "Series" holds the spectra with their temperatures (from the
// data, or typed where the data has none or the user knows better, kept with the files:
// spectrum_files.h), Open and Save of a series list (the file of lines "PATH [KELVIN]"
// that vorlamm-fit series reads, fit/series_input.h), the free extras, the
// Monte-Carlo count, the window, the temperature at which the spin system's shifts were
// read, Fit series and Cancel, the progress, the results, the activation parameters and
// the fit's warnings (each also marked on its spectrum's row); tab "Eyring" draws ln(k/T) against 1000/T with the line and its
// band. The fit runs on a worker thread; a cancelled or failed fit leaves the results of
// the last one in place. The report (JSON, CSV) and the pictures (PNG, SVG) are exported
// through the fit's own writers.

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <memory>
#include <optional>

#include "plot/spectrum_chart.h"
#include "view/model_panel.h"
#include "view/result_label.h"
#include "view/series_fit_worker.h"
#include "view/slot_guard.h"
#include "view/spectrum_files.h"
#include "view/viewer_dialogs.h"

namespace vorlamm {

class SeriesPanel : public QDockWidget {
  Q_OBJECT

 public:
  // Columns of the table of spectra and of the results table.
  enum SpectraColumn { FileColumn, TemperatureColumn };
  enum ResultColumn {
    ResultTemperature,
    ResultRate,
    ResultRateError,
    ResultSingleRate,
    ResultSingleRateError,
    ResultShift,
    ResultWidth,
    ResultRms,
    ResultChiSquare,
    ResultWarning,
    ResultFile
  };

  // Fits the spectra of `files` (opened again from disk for each fit, two-column text in
  // the unit the files take it in) with the spin system of `model`; the window defaults to
  // the range `chart` shows. Errors and file choices go through `dialogs`. A running fit is
  // cancelled and waited for when the panel goes.
  SeriesPanel(SpectrumFiles* files, SpectrumChart* chart, ModelPanel* model, ViewerDialogs dialogs,
              QWidget* parent = nullptr);

  // The export actions, shared with the window's menus; enabled once a fit has results.
  QAction* exportReportAction() const { return exportReport_; }
  QAction* exportFitsAction() const { return exportFits_; }
  QAction* exportEyringAction() const { return exportEyring_; }
  // The action that cancels a running fit, as Cancel does; enabled only while one runs.
  QAction* cancelAction() const { return cancelAction_; }
  // The actions that open and save a series list, shared with the window's menus.
  QAction* openListAction() const { return openList_; }
  QAction* saveListAction() const { return saveList_; }

  // Opens the series list at `path`: each spectrum it lists with a temperature takes that
  // temperature as typed, and those not shown yet are handed on to be opened. A list that
  // cannot be read is shown as an error naming it, line and reason, and nothing changes.
  // Returns whether the list was read.
  bool openSeriesList(const QString& path);
  // Writes the spectra shown as a series list at `path`: each one's path relative to the
  // list's folder, with the temperature it stands at where it has one. Shows an error and
  // returns false when no spectrum is shown, a path would read back as another or the
  // file cannot be written.
  bool saveSeriesList(const QString& path);

  // Starts a fit of the spectra shown; a problem found before the start (fewer than two
  // spectra, a spectrum without temperature, a bad window or spin system) is shown as an
  // error and nothing starts. Returns whether the fit started.
  bool fitSeries();
  // Cancels the running fit; the results shown stay those of the last finished fit, or
  // become those of the global fit when it has ended and the Monte Carlo runs.
  void cancel();
  // Returns whether a fit runs.
  bool isFitting() const { return worker_->running(); }

  // Returns the last finished fit, or null before the first.
  const SeriesFitOutcome* lastFit() const { return outcome_.get(); }
  // Returns the progress line: the stage, iteration and cost, or how the last fit ended.
  QString progressText() const { return progress_->text(); }
  // Returns the line of activation parameters.
  QString summaryText() const { return summary_->text(); }
  // Returns the warnings of the last fit as shown under the results; empty before a fit.
  QString warningsText() const { return warnings_->text(); }

  // Writes the report of the last fit to `path`: JSON for .json, CSV for .csv. Shows an
  // error naming the file and returns false when there is no fit or it cannot be written.
  bool exportReport(const QString& path);
  // Writes the fits picture (`eyring` false) or the Eyring picture of the last fit to
  // `path`, .png or .svg; shows an error and returns false when that fails.
  bool exportPicture(const QString& path, bool eyring);

  // Draws the global fit of the spectrum on results row `row` over the spectra, as the
  // chart's model curve, and hands on its residuals; selecting a row does the same.
  // Returns false, drawing nothing, when there is no such row.
  bool showSpectrumFit(int row);

  // Writes the free extras, the Monte-Carlo count (at most 200, so that a long run chosen
  // once does not make every later start's fits long), the window and the temperature of
  // the shifts to the viewer's settings.
  void saveSettings(QSettings& settings) const;

 signals:
  // A fit ended: with results, failed or cancelled.
  void fitEnded();
  // A series list names spectra that are not shown: `paths`, absolute, to be opened as
  // File > Open opens them.
  void spectraListed(const QStringList& paths);
  // The global fit of `spectrum` was drawn: its residuals, measured − fitted, at its
  // points `x` in the chart's unit.
  void residualsReady(const QString& spectrum, const std::vector<double>& x,
                      const std::vector<double>& residuals);

 private:
  QWidget* buildSeriesTab();
  void restoreSettings();
  // Says what the Monte-Carlo count will cost beside it.
  void showMonteCarloCost();
  // Lists the spectra shown, each with its typed or recorded temperature.
  void refreshSpectra();
  void takeTemperature(QTableWidgetItem* item);
  // Returns the folder a series-list dialog starts in: beside the spectra first
  // (`spectraFirst`) or where the last list was.
  QString listFolder(bool spectraFirst) const;
  // Returns the window to fit, or an error text in `problem`.
  std::optional<PpmRange> window(double Larmour, QString& problem) const;
  // Returns the temperature typed for the shifts (none when the field is empty), or an
  // error text in `problem`.
  std::optional<double> shiftsAt(QString& problem) const;
  // Marks the results shown as stale, for `why`: said above the activation parameters and
  // greyed with the results, until the next fit ends.
  void markStale(const QString& why);
  void showWarnings(const SeriesFitOutcome& outcome);
  void setRunning(bool running);
  void showOutcome(std::shared_ptr<const SeriesFitOutcome> outcome);
  void showError(const QString& text);
  QString exportStart(const QString& suffix) const;

  QPointer<SpectrumFiles> files_;
  QPointer<SpectrumChart> chart_;
  QPointer<ModelPanel> model_;
  ViewerDialogs dialogs_;
  SeriesFitWorker* worker_;
  std::shared_ptr<const SeriesFitOutcome> outcome_;
  // The model panel's spin-system file when the running fit started, and when the fit
  // shown started: the file its reports name (empty for a system never saved).
  QString startedSpinSystem_;
  QString fittedSpinSystem_;
  QString stage_;

  QAction* exportReport_;
  QAction* exportFits_;
  QAction* exportEyring_;
  QAction* cancelAction_;
  QAction* openList_;
  QAction* saveList_;

  QTabWidget* tabs_ = nullptr;
  QTableWidget* spectra_ = nullptr;
  QCheckBox* freeShift_ = nullptr;
  QCheckBox* freeWidth_ = nullptr;
  QCheckBox* freePhase_ = nullptr;
  QCheckBox* freeDrift_ = nullptr;
  QSpinBox* monteCarlo_ = nullptr;
  ResultLabel* monteCarloCost_ = nullptr;
  QLineEdit* windowFrom_ = nullptr;
  QLineEdit* windowTo_ = nullptr;
  QLineEdit* shiftsAt_ = nullptr;
  QPushButton* fitButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  ResultLabel* progress_ = nullptr;
  QTableWidget* results_ = nullptr;
  ResultLabel* summary_ = nullptr;
  ResultLabel* warnings_ = nullptr;
  QChartView* eyringView_ = nullptr;
  SlotGuard guard_{this};
};

}  // namespace vorlamm
