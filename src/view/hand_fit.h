#pragma once
// The Fit section of the model panel: fits the exchange rate of the panel's spin system
// to one of the spectra shown, starting from the panel's rate, on the spectrum's points
// within the frequency range the chart shows. The free extras (offset, extra width,
// zero-order phase) are chosen with check boxes. The fit runs on a thread of its own
// (hand_fit_runner.h) with its iterations shown as they come and a Cancel that leaves
// everything as it was. A finished fit shows k ± σ, ΔG‡ at the spectrum's temperature and
// the RMS residual, and hands on the rate and the residuals. The extras chosen are kept in
// the viewer's settings.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "files/spin_system_values.h"
#include "plot/spectrum_chart.h"
#include "view/hand_fit_runner.h"
#include "view/viewer_dialogs.h"

namespace vorlamm {

// The points of `spectrum` (frequencies in the chart's unit, as the chart holds them)
// whose frequency lies between `from` and `to`, either order, ends included, in the
// spectrum's order: their frequencies as they are, in Hz (times `hzPerUnit`) and values.
struct ShownPoints {
  std::vector<double> x, hz, values;
};
ShownPoints pointsWithin(const Spectrum& spectrum, double from, double to, double hzPerUnit);

class HandFit : public QGroupBox {
  Q_OBJECT

 public:
  // Fits to the spectra `chart` shows; `system` and `rate` give the panel's spin system
  // and rate when Fit is pressed. Errors go to the progress line and to `dialogs`.
  HandFit(SpectrumChart* chart, ViewerDialogs dialogs, std::function<SpinSystemValues()> system,
          std::function<double()> rate, QWidget* parent = nullptr);

  // Lists the spectra the chart shows now, keeping the one chosen when it is still shown.
  void spectraChanged();

  // Starts a fit as the Fit button does; an error is shown instead when it cannot start.
  void fit();
  // Asks a running fit to stop, as the Cancel button does.
  void cancel();
  // Returns whether a fit runs.
  bool running() const { return runner_->running(); }

  // The actions of Fit and Cancel, shared with the window's menu.
  QAction* fitAction() const { return fitAction_; }
  QAction* cancelAction() const { return cancelAction_; }

  // Returns the line that shows the progress or the end of the last fit.
  QString progressText() const { return progress_->text(); }
  // Returns the result of the last fit that finished, as shown.
  QString resultText() const { return result_->text(); }
  // Returns how the last fit ended; nothing before the first one ends.
  const std::optional<HandFitOutcome>& lastOutcome() const { return last_; }

 signals:
  // A fit found the rate `rate` (s^-1): the panel's slider goes there.
  void rateFitted(double rate);
  // A fit's residuals, measured − fitted, at its points `x` in the chart's unit.
  void residualsReady(const QString& spectrum, const std::vector<double>& x,
                      const std::vector<double>& residuals);

 private:
  void showIteration(int iteration, double cost);
  void showOutcome(const HandFitOutcome& outcome);
  void fail(const QString& text);
  void setRunning(bool running);
  QString resultOf(const HandFitOutcome& outcome) const;

  QPointer<SpectrumChart> chart_;
  ViewerDialogs dialogs_;
  std::function<SpinSystemValues()> system_;
  std::function<double()> rate_;
  HandFitRunner* runner_;
  std::optional<HandFitOutcome> last_;

  QComboBox* spectrum_;
  QCheckBox* shift_;
  QCheckBox* width_;
  QCheckBox* phase_;
  QPushButton* fitButton_;
  QPushButton* cancelButton_;
  QAction* fitAction_;
  QAction* cancelAction_;
  QLabel* progress_;
  QLabel* result_;
};

}  // namespace vorlamm
