#pragma once
// The Fit section of the model panel: an automatic least-squares fit of the exchange rate
// of the panel's spin system to one of the spectra shown, starting from the panel's rate,
// on the spectrum's points within the frequency range the chart shows (fit/rate_fit.h).
// The free extras (offset, extra width, zero-order phase) are chosen with check boxes. The
// fit runs off the interface thread (background_job.h) on copies of what it needs, with
// its iterations shown as they come and a Cancel that leaves everything as it was. A
// finished fit shows k ± σ, ΔG‡ at the spectrum's temperature and the RMS residual, and
// hands on the rate and the residuals. The extras chosen are kept in the viewer's settings.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/spin_system.h"
#include "files/spin_system_values.h"
#include "fit/fitted_value.h"
#include "fit/rate_fit.h"
#include "plot/spectrum_chart.h"
#include "view/background_job.h"
#include "view/result_label.h"
#include "view/spectrum_files.h"
#include "view/viewer_dialogs.h"

namespace vorlamm {

// The points of `spectrum` (frequencies on the axis the spectra are shown on) whose
// frequency lies between `from` and `to`, either order, ends included, in the spectrum's
// order: their frequencies as they are, in Hz (times `hzPerUnit`) and values.
struct ShownPoints {
  std::vector<double> x, hz, values;
};
ShownPoints pointsWithin(const Spectrum& spectrum, double from, double to, double hzPerUnit);

// What one rate fit of the panel is asked to do: the system, the measured points and the options.
struct PanelRateFitRequest {
  SpinSystemFile system;
  std::string spectrumName;
  std::optional<double> temperature;  // K: typed for the spectrum, else the one it records
  FrequencyUnit unit = FrequencyUnit::Hz;
  std::vector<double> x;         // each point's frequency in `unit`, as the chart shows it
  std::vector<double> hz;        // the same frequencies in Hz, where the model is computed
  std::vector<double> measured;  // the spectrum's value at each point
  RateFitOptions options;        // its progress is the fit's own
};

// How a rate fit of the panel ended.
struct PanelRateFitOutcome {
  enum class End { Fitted, Cancelled, Failed };
  End end = End::Failed;
  PanelRateFitRequest request;    // as it was started
  RateFitResult result;           // when fitted
  std::optional<FittedValue> dG;  // kJ/mol at the spectrum's temperature, when it has one
  QString failure;                // why it failed
  long notices = 0;               // pivot warnings of the exact model's report
};

class PanelRateFit : public QGroupBox {
  Q_OBJECT

 public:
  // Fits to the spectra of `files`, within the range `chart` shows; `system` and `rate`
  // give the panel's spin system (a coupled one included; `system` throws when the sites
  // cannot be normalised) and rate when Fit is pressed. Errors go to the progress line and
  // to `dialogs`.
  PanelRateFit(SpectrumFiles* files, SpectrumChart* chart, ViewerDialogs dialogs,
               std::function<SpinSystemFile()> system, std::function<double()> rate,
               QWidget* parent = nullptr);

  // Lists the spectra shown now, keeping the one chosen when it is still shown.
  void spectraChanged();
  // Returns the path of the spectrum chosen for the fit; empty when none is shown.
  QString chosenPath() const;
  // Chooses the shown spectrum read from `path`; returns false, changing nothing, when
  // none is.
  bool choose(const QString& path);

  // Starts a fit as the Fit button does; an error is shown instead when it cannot start.
  void fit();
  // Asks a running fit to stop, as the Cancel button does.
  void cancel();
  // Returns whether a fit runs, from its start until its end is shown.
  bool running() const { return job_.running(); }

  // The actions of Fit and Cancel, shared with the window's menu.
  QAction* fitAction() const { return fitAction_; }
  QAction* cancelAction() const { return cancelAction_; }

  // Returns the line that shows the progress or the end of the last fit.
  QString progressText() const { return progress_->text(); }
  // Returns the result of the last fit that finished, as shown.
  QString resultText() const { return result_->text(); }
  // Marks the result shown as stale, for `why` ("the spin system changed"): said under it
  // and greyed, until the next fit ends. Without a result nothing changes.
  void markStale(const QString& why);

  // Returns how the last fit ended; nothing before the first one ends.
  const std::optional<PanelRateFitOutcome>& lastOutcome() const { return last_; }

 signals:
  // A fit found the rate `rate` (s^-1): the panel's slider goes there.
  void rateFitted(double rate);
  // Another spectrum was chosen for the fit.
  void spectrumChosen();
  // A fit's residuals, measured − fitted, at its points `x` in the chart's unit.
  void residualsReady(const QString& spectrum, const std::vector<double>& x,
                      const std::vector<double>& residuals);

 private:
  class QueuedProgress;

  static PanelRateFitOutcome run(PanelRateFitRequest request);
  void showIteration(int iteration, double cost);
  void showOutcome(const PanelRateFitOutcome& outcome);
  void fail(const QString& text);
  void setRunning(bool running);
  QString resultOf(const PanelRateFitOutcome& outcome) const;

  QPointer<SpectrumFiles> files_;
  QPointer<SpectrumChart> chart_;
  ViewerDialogs dialogs_;
  std::function<SpinSystemFile()> system_;
  std::function<double()> rate_;
  std::optional<PanelRateFitOutcome> last_;
  // The running fit's progress, which also carries its cancel flag.
  std::shared_ptr<QueuedProgress> fitProgress_;

  ChoiceBox* spectrum_;
  QCheckBox* shift_;
  QCheckBox* width_;
  QCheckBox* phase_;
  QPushButton* fitButton_;
  QPushButton* cancelButton_;
  QAction* fitAction_;
  QAction* cancelAction_;
  ResultLabel* progress_;
  ResultLabel* result_;
  // Last, so that it goes first: a running fit is cancelled and waited for, which takes at
  // most one model evaluation, before anything it reports to goes.
  BackgroundJob<PanelRateFitOutcome> job_;
};

}  // namespace vorlamm
