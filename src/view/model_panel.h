#pragma once
// The workbench's model panel, a dock of the viewer: a spin system to edit (spectrometer
// frequency, sites, exchange coefficients), New, Open and Save of its file, and the rate
// as a logarithmic slider. A coupled spin system (a ".toml" file, coupled/coupled_file.h)
// is shown read-only, its spins, couplings and exchanges in tables in place of the sites'
// editor; the slider's rate multiplies its every exchange coefficient, and Save writes it
// back as TOML. Its curve may take minutes: the panel shows the computation's progress
// with a Cancel, and a newer change stops it. Whenever any of it changes, the model
// spectrum is computed on a worker thread and drawn over the spectra shown, at the first
// spectrum's frequencies and scaled to it, or on a ppm range of its own when no spectrum
// is shown. The curve is drawn only while the panel is open. Edits of the system, changes
// of the rate (a drag of the slider as one) and the rate a fit found are undone one step
// each. Its Fit section (panel_rate_fit.h) fits the rate to a spectrum shown and moves the
// slider to the rate found.

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QUndoStack>
#include <QTableWidget>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/spin_system.h"
#include "coupled/coupled_system.h"
#include "files/spin_system_values.h"
#include "plot/spectrum_chart.h"
#include "view/coefficients_table.h"
#include "view/model_curve_worker.h"
#include "view/panel_rate_fit.h"
#include "view/rate_control.h"
#include "view/result_label.h"
#include "view/sites_table.h"
#include "view/slot_guard.h"
#include "view/spectrum_files.h"
#include "view/viewer_dialogs.h"

namespace vorlamm {

// The ppm range and point count of the curve drawn when no spectrum is shown, as typed.
struct OwnRange {
  QString from = QStringLiteral("4");  // ppm, read as a run reads its range fields
  QString to = QStringLiteral("2");
  int points = 1000;
};

// The curve last drawn: where it was computed and what the model gave there.
struct DrawnModelCurve {
  double rate = 0;
  std::vector<double> hz;      // the frequencies
  std::vector<double> values;  // the model at them, unscaled
  OverlayScale overlay;        // scale and baseline it was drawn with
  QString overSpectrum;        // the spectrum it was laid over, empty when on its own range
};

class ModelPanel : public QDockWidget {
  Q_OBJECT

 public:
  // Lays the model over the first spectrum of `files` and draws it on `chart`; errors and
  // file choices go through `dialogs`. Reads the rate, the range and the last spin-system
  // file from the viewer's settings.
  ModelPanel(SpectrumFiles* files, SpectrumChart* chart, ViewerDialogs dialogs, QWidget* parent = nullptr);

  // The actions of the panel, shared with the window's menus.
  QAction* newAction() const { return newAction_; }
  QAction* openAction() const { return openAction_; }
  QAction* saveAction() const { return saveAction_; }
  QAction* saveAsAction() const { return saveAsAction_; }
  QAction* undoAction() const { return undoAction_; }
  QAction* redoAction() const { return redoAction_; }

  // Replaces the system by the one New starts from, as an edit that can be undone.
  void newSpinSystem();
  // Opens a spin-system file and shows the panel; the file is kept by its absolute path. A
  // name ending in ".toml" is read as a coupled system, shown read-only.
  // A file that cannot be read is named in an error with the reason, and the panel stays as
  // it was. Returns whether it opened.
  bool openSpinSystem(const QString& path);
  // Writes the system to `path` as typed, kept by its absolute path: a coupled system as
  // TOML under a name ending in ".toml", uncoupled sites in the spin-system file format
  // under any other. A name of the other kind, or a failure, shows the error, writes
  // nothing and returns false.
  bool saveSpinSystem(const QString& path);
  // Saves to the file the system came from, or asks for a name when it has none; a coupled
  // system that its file holds as it is shown is left there as written.
  bool save();
  // Asks for a name and saves there.
  bool saveAs();
  // Before the system is closed: when it has unsaved edits, asks whether to save them and
  // does as answered. Returns false when the user cancels or the save fails.
  bool maybeSaveChanges();

  // Returns the file the system was opened from or saved to; empty for a new one.
  QString spinSystemPath() const { return path_; }
  // Returns the system as typed; for a coupled system, its spectrometer frequency and its
  // spins as sites, each with its species' population and T2, without exchange.
  const SpinSystemValues& spinSystem() const { return values_; }
  // Returns the coupled system shown, or null when the panel shows uncoupled sites.
  const std::shared_ptr<const CoupledSystem>& coupledSystem() const { return coupled_; }
  // Returns the system the model computes, and the fits fit: the coupled system when one is
  // shown (fit/coupled_model.h), else the sites as typed with their populations
  // normalised. Throws FloatError when they cannot be normalised.
  SpinSystemFile modelSystem() const;
  // Replaces the system by uncoupled sites, as an edit that can be undone.
  void setSpinSystem(const SpinSystemValues& system);
  // Returns whether the system differs from the one last opened or saved, or from the
  // one shown at the start: in its values, its coupled system or its file. The rate is no
  // part of it.
  bool isModified() const;

  // Returns the rate in s^-1.
  double rate() const { return rateControl_->rate(); }
  // Sets the rate (finite, not negative) as a change that can be undone: the slider moves
  // and the curve is redrawn.
  void setRate(double rate);

  // Returns the range drawn when no spectrum is shown.
  const OwnRange& ownRange() const { return range_; }
  // Sets that range; returns false, changing nothing, when it is no valid range.
  bool setOwnRange(const OwnRange& range);

  // Returns the curve last drawn; empty when none is.
  const DrawnModelCurve& drawnCurve() const { return drawn_; }
  // Returns whether the curve drawn answers the newest change (nothing is being computed).
  bool modelUpToDate() const { return worker_->upToDate(); }
  // Stops the computation of the curve under way, as its Cancel button does; the status
  // says it was cancelled and no curve is drawn until the next change.
  void cancelCurve();
  // Returns the line under the panel: what is drawn, or why nothing is.
  QString statusText() const { return status_->text(); }

  // Lists the spectra shown now for the fit and computes the curve again over the one
  // chosen there; the window calls it whenever they change.
  void spectraChanged() {
    rateFit_->spectraChanged();
    requestCurve();
  }

  // Returns the Fit section.
  PanelRateFit* rateFit() const { return rateFit_; }

  // Writes the rate, the range and the last file to the viewer's settings.
  void saveSettings(QSettings& settings) const;

  // Returns whether the user closed the panel; a closed panel draws no curve.
  bool isClosed() const;

  void setVisible(bool visible) override;

 signals:
  // A newly computed curve was drawn, or the failure to compute it was shown.
  void modelCurveShown();
  // The system's values changed: by an edit, its undo or redo, New or Open. Results fitted
  // with the system before are stale.
  void spinSystemChanged();

 private:
  friend class SpinSystemEdit;
  friend class RateEdit;

  QWidget* buildContents();
  void restoreSettings();
  // Shows a system in the widgets, with its coupled system or none, and computes its
  // curve; no undo step.
  void showSpinSystem(const SpinSystemValues& system, std::shared_ptr<const CoupledSystem> coupled);
  // Fills the read-only tables of a coupled system.
  void showCoupledSystem(const CoupledSystem& system);
  // Takes what the widgets hold as an edit.
  void takeEdit(const SpinSystemValues& edited, const QString& what);
  void takeTables();
  void takeFrequency();
  void takeRange();
  void addSite();
  void removeSite();
  void updateTitle();
  // Takes `rate` as a change named `what` on the undo stack, unless it is the rate already
  // taken; `alreadyShown` when the rate control shows it, `continuesDrag` when it follows
  // an earlier step of the same drag of the slider. Returns whether a step was taken.
  bool changeRate(double rate, bool alreadyShown, const QString& what, bool continuesDrag = false);
  // Shows `rate` in the rate control and draws its curve; no undo step.
  void showRate(double rate);
  // Takes the system shown as the one of its file: not modified.
  void markSaved();
  void requestCurve();
  void drawResult(const ModelCurveResult& result);
  void showProgress(std::uint64_t serial, double fraction);
  void hideProgress();
  void showStatus(const QString& text);
  QString startFolder() const;

  QPointer<SpectrumFiles> files_;
  QPointer<SpectrumChart> chart_;
  ViewerDialogs dialogs_;
  SpinSystemValues values_;
  // The coupled system shown, whose spins values_ lists; null for uncoupled sites.
  std::shared_ptr<const CoupledSystem> coupled_;
  QString path_;
  // The count line's text after the count in the file the system came from ("sites", or
  // a title), which a save writes again.
  QString title_;
  OwnRange range_;
  // The system as last opened or saved, against which isModified compares.
  SpinSystemValues savedValues_;
  std::shared_ptr<const CoupledSystem> savedCoupled_;
  QString savedPath_;
  // The rate the undo stack last took, from which the next change starts.
  double committedRate_ = 0;
  // The rate changes of the drag of the slider under way.
  int dragSteps_ = 0;
  QUndoStack* undo_;
  ModelCurveWorker* worker_;

  QAction* newAction_;
  QAction* openAction_;
  QAction* saveAction_;
  QAction* saveAsAction_;
  QAction* undoAction_;
  QAction* redoAction_;

  QLabel* fileLabel_ = nullptr;
  QLineEdit* mhzField_ = nullptr;
  // The sites' editor, shown for uncoupled sites, and the coupled system's tables.
  QWidget* sitesEditor_ = nullptr;
  QWidget* coupledView_ = nullptr;
  QLabel* coupledTitle_ = nullptr;
  QTableWidget* coupledSpins_ = nullptr;
  QTableWidget* coupledCouplings_ = nullptr;
  QTableWidget* coupledExchanges_ = nullptr;
  SitesTable* sites_ = nullptr;
  QPushButton* addSite_ = nullptr;
  QPushButton* removeSite_ = nullptr;
  CoefficientsTable* coefficients_ = nullptr;
  RateControl* rateControl_ = nullptr;
  QLineEdit* fromField_ = nullptr;
  QLineEdit* toField_ = nullptr;
  QLineEdit* pointsField_ = nullptr;
  ResultLabel* status_ = nullptr;
  // The progress of a long computation of the curve, with its Cancel; hidden otherwise.
  QWidget* progressRow_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancelCurve_ = nullptr;
  // Shows the progress once a computation has taken a moment, so that a quick one does not flash it.
  QTimer* progressDelay_ = nullptr;
  int lastPercent_ = 0;
  PanelRateFit* rateFit_ = nullptr;

  // How the newest request's curve is to be drawn once it arrives.
  struct DrawPlan {
    std::uint64_t serial = 0;
    double rate = 0;
    FrequencyUnit unit = FrequencyUnit::Ppm;
    std::optional<double> mhz;
    std::vector<double> x;   // in `unit`
    std::vector<double> hz;  // where the model is computed
    QString overSpectrum;
  };
  DrawPlan plan_;
  DrawnModelCurve drawn_;
  SlotGuard guard_{this};
};

}  // namespace vorlamm
