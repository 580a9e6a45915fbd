/*
 * Fits an exchange rate to the visible part of a shown spectrum. fit() gathers the inputs into one
 * request on the interface thread, run() computes from that request alone in the background job,
 * and showOutcome() puts the end of the fit back into the panel. A shared QueuedProgress links the
 * two sides: iterations come out through it and the request to cancel goes in. The request travels
 * back inside the outcome, so the result text and residuals describe what was fitted, even when
 * the choices or the chart's range have changed meanwhile.
 */
#include "view/panel_rate_fit.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "base/errors.h"
#include "core/notifier.h"
#include "files/number_syntax.h"
#include "files/number_text.h"
#include "files/spin_system_editing.h"
#include "fit/activation.h"
#include "fit/lineshape_model.h"
#include "fit/measured_range.h"
#include "fit/report_text.h"
#include "view/error_text.h"
#include "view/viewer_settings.h"

namespace vorlamm {

namespace {

// The digits of the rate the slider is moved to: far finer than any rate's error, and
// short enough for the rate field to read.
constexpr int kSliderRateDigits = 6;

QString text(const std::string& s) { return QString::fromStdString(s); }

// Counts the pivot warnings of the exact model, which a fit off the interface thread cannot show.
class NoticeCounter final : public Notifier {
 public:
  // The message is dropped and only the number kept: run() copies it into the outcome, and
  // showOutcome() adds it to the closing line when it is above zero.
  void notice(const std::string&) override { ++count; }
  long count = 0;
};

}  // namespace

// Posts each iteration to the interface thread. A fit runs a rate-only minimisation before
// the one with its extras; their iterations are numbered on, so the count never goes back.
class PanelRateFit::QueuedProgress final : public FitProgress {
 public:
  explicit QueuedProgress(PanelRateFit* fit) : fit_(fit) {}

  void iterationDone(int iteration, double cost) override {
    // A number below the last one means that a new minimisation has begun. After iterations 0 to 4
    // the next 0 raises the offset to 5, so it is counted as 5 and the following 1 as 6.
    if (iteration < last_) offset_ += last_ + 1;
    last_ = iteration;
    const int counted = offset_ + iteration;
    // The comparison with fitProgress_ must stay ahead of cancelled(). A call still queued when
    // the fit has ended finds fitProgress_ reset or replaced and stops there, without touching a
    // progress object that may be gone.
    fit_->job_.post([fit = fit_, counted, cost, self = this] {
      // A fit asked to stop shows "Cancelling…" until it ends.
      if (fit->fitProgress_.get() == self && !self->cancelled()) fit->showIteration(counted, cost);
    });
  }

 private:
  PanelRateFit* fit_;
  int offset_ = 0;  // iterations of the minimisations before this one
  // Starts below any real iteration, so that a first iteration 0 does not count as a restart.
  int last_ = -1;
};

// Stops at the shorter of x and y, so a spectrum with unequal lists gives only complete points.
// The three lists of the result stay equally long and index the same point.
ShownPoints pointsWithin(const Spectrum& spectrum, double from, double to, double hzPerUnit) {
  const double low = std::min(from, to), high = std::max(from, to);
  ShownPoints shown;
  for (std::size_t i = 0; i < spectrum.x.size() && i < spectrum.y.size(); ++i) {
    const double x = spectrum.x[i];
    // Written as a negation so that a NaN frequency is skipped too; testing for x below low or
    // above high would let it through.
    if (!(x >= low && x <= high)) continue;
    shown.x.push_back(x);
    shown.hz.push_back(x * hzPerUnit);
    shown.values.push_back(spectrum.y[i]);
  }
  return shown;
}

// The widgets are made before the stored choices are read into them, and the signals are connected
// after that. The job gets showOutcome() as the one place where an end of any kind arrives.
PanelRateFit::PanelRateFit(SpectrumFiles* files, SpectrumChart* chart, ViewerDialogs dialogs,
                           std::function<SpinSystemFile()> system, std::function<double()> rate,
                           QWidget* parent)
    : QGroupBox(tr("Fit"), parent),
      files_(files),
      chart_(chart),
      dialogs_(std::move(dialogs)),
      system_(std::move(system)),
      rate_(std::move(rate)),
      spectrum_(new ChoiceBox(tr("Spectrum"), this)),
      shift_(new QCheckBox(tr("Shift"), this)),
      width_(new QCheckBox(tr("Width"), this)),
      phase_(new QCheckBox(tr("Phase"), this)),
      fitButton_(new QPushButton(tr("Fit"), this)),
      cancelButton_(new QPushButton(tr("Cancel"), this)),
      fitAction_(new QAction(tr("&Fit rate"), this)),
      cancelAction_(new QAction(tr("&Cancel fit"), this)),
      progress_(new ResultLabel(tr("Fit progress"), this)),
      result_(new ResultLabel(tr("Fit result"), this)),
      job_([this](const PanelRateFitOutcome& outcome) { showOutcome(outcome); }) {
  setObjectName(QStringLiteral("panelRateFit"));
  setAccessibleName(tr("Fit by hand"));

  spectrum_->setToolTip(
      tr("The spectrum to fit, among those shown; its points within the frequency range the chart shows "
         "are fitted"));
  spectrum_->view()->setAccessibleName(tr("Spectra shown"));
  spectrum_->view()->setToolTip(tr("The spectra the chart shows, in the order they were opened"));
  // Keeps a long spectrum name from widening the whole panel: the size asked for follows the 12
  // characters set here, not the entries.
  spectrum_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  spectrum_->setMinimumContentsLength(12);
  QSettings settings;
  viewer_settings::upgradeSettings(settings);
  const struct {
    QCheckBox* box;
    QString tip;
    const QString& key;
  } extras[] = {
      {shift_, tr("Also fit one frequency offset in Hz, added to every site"),
       viewer_settings::kRateFitFreeShift},
      {width_, tr("Also fit one extra line width in Hz, added to every site's 1/(π T2)"),
       viewer_settings::kRateFitFreeWidth},
      {phase_, tr("Also fit a zero-order phase, which mixes the dispersion into the lineshape"),
       viewer_settings::kRateFitFreePhase},
  };
  // The stored state is set before the signal is connected, so restoring it neither writes the
  // settings again nor marks a result stale. The lambda copies the key because `extras` ends with
  // the constructor.
  for (const auto& extra : extras) {
    extra.box->setAccessibleName(extra.box->text());
    extra.box->setToolTip(extra.tip);
    extra.box->setChecked(settings.value(extra.key, false).toBool());
    connect(extra.box, &QCheckBox::toggled, this, [this, key = extra.key](bool on) {
      QSettings().setValue(key, on);
      markStale(tr("the free extras changed"));
    });
  }
  fitButton_->setAccessibleName(tr("Fit"));
  fitButton_->setToolTip(
      tr("Fit the rate to the chosen spectrum, starting from the rate above; the slider moves to the rate "
         "found"));
  cancelButton_->setAccessibleName(tr("Cancel"));
  cancelButton_->setToolTip(tr("Stop the running fit; the panel stays as it was"));
  progress_->setToolTip(tr("The fit's iteration and cost, or how it ended"));
  result_->setToolTip(tr("The last fit's rate, free energy of activation and RMS residual"));

  auto* layout = new QVBoxLayout(this);
  auto* chooseRow = new QHBoxLayout;
  chooseRow->addWidget(new QLabel(tr("Spectrum"), this));
  chooseRow->addWidget(spectrum_, 1);
  layout->addLayout(chooseRow);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(new QLabel(tr("Also fit:"), this));
  for (QCheckBox* box : {shift_, width_, phase_}) optionRow->addWidget(box);
  optionRow->addStretch(1);
  optionRow->addWidget(fitButton_);
  optionRow->addWidget(cancelButton_);
  layout->addLayout(optionRow);
  layout->addWidget(progress_);
  layout->addWidget(result_);

  fitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
  fitAction_->setToolTip(fitButton_->toolTip());
  fitAction_->setStatusTip(fitButton_->toolTip());
  // Escape reaches the action only while a fit runs: otherwise it is disabled and editors
  // and dialogs keep the key.
  cancelAction_->setShortcut(QKeySequence::Cancel);
  cancelAction_->setToolTip(cancelButton_->toolTip());
  cancelAction_->setStatusTip(cancelButton_->toolTip());
  connect(spectrum_, &QComboBox::currentIndexChanged, this, &PanelRateFit::spectrumChosen);
  connect(fitButton_, &QPushButton::clicked, this, &PanelRateFit::fit);
  connect(cancelButton_, &QPushButton::clicked, this, &PanelRateFit::cancel);
  connect(fitAction_, &QAction::triggered, this, &PanelRateFit::fit);
  connect(cancelAction_, &QAction::triggered, this, &PanelRateFit::cancel);
  // Sets the idle state of both pairs of controls, which also leaves Escape free until a fit
  // starts.
  setRunning(false);
  spectraChanged();
}

// Rebuilds the list and finds the earlier choice again by its name; when that is gone the first
// spectrum is chosen, or none in an empty list. The entries must keep the order of
// files_->shown(), since the other methods use the box's index as an index into it.
void PanelRateFit::spectraChanged() {
  if (!files_) return;
  const QString chosen = spectrum_->currentText();
  QStringList names;
  for (const ShownSpectrum& shown : files_->shown()) names << text(shown.spectrum.name);
  // Clearing and refilling would otherwise emit spectrumChosen for passing states of the list.
  const QSignalBlocker blocker(spectrum_);
  spectrum_->clear();
  spectrum_->addItems(names);
  const int kept = names.indexOf(chosen);
  spectrum_->setCurrentIndex(kept >= 0 ? kept : (names.isEmpty() ? -1 : 0));
}

QString PanelRateFit::chosenPath() const {
  if (!files_ || files_->shown().empty()) return {};
  const std::vector<ShownSpectrum>& shown = files_->shown();
  // The empty case has returned above, as std::clamp needs an upper bound that is not below 0. An
  // index of -1, a box with no choice, becomes 0.
  const int index = std::clamp(spectrum_->currentIndex(), 0, static_cast<int>(shown.size()) - 1);
  return shown[static_cast<std::size_t>(index)].path;
}

// Goes through the box, so a change of choice emits spectrumChosen as a click would; a path that
// is already chosen returns true without a signal.
bool PanelRateFit::choose(const QString& path) {
  if (!files_) return false;
  const std::vector<ShownSpectrum>& shown = files_->shown();
  const auto found =
      std::find_if(shown.begin(), shown.end(), [&](const ShownSpectrum& s) { return s.path == path; });
  if (found == shown.end()) return false;
  spectrum_->setCurrentIndex(static_cast<int>(found - shown.begin()));
  return true;
}

// Checks everything that can be checked before the job starts, and each failed check ends in
// fail() with the panel still idle. A call during a fit, or after the files or the chart have been
// destroyed, does nothing. The spin system is read early because the conversion from ppm may need
// its spectrometer frequency.
void PanelRateFit::fit() {
  if (running() || !files_ || !chart_) return;
  const std::vector<ShownSpectrum>& shown = files_->shown();
  if (shown.empty()) {
    fail(tr("Fit needs a measured spectrum: open one, then press Fit"));
    return;
  }
  const int index = std::clamp(spectrum_->currentIndex(), 0, static_cast<int>(shown.size()) - 1);
  const Spectrum& spectrum = shown[static_cast<std::size_t>(index)].spectrum;
  const QString name = text(spectrum.name);

  PanelRateFitRequest request;
  request.spectrumName = spectrum.name;
  // The temperature the series fit takes too: typed for the file, else its data's.
  request.temperature = files_->temperatureOf(shown[static_cast<std::size_t>(index)]);
  try {
    request.system = system_();
  } catch (const std::exception& error) {
    fail(tr("%1: the spin system cannot be fitted: %2").arg(name, modelErrorReason(error)));
    return;
  }
  // The unit is checked on the spectrum that asRead() returns, not on the one shown; when it
  // returns none the check is skipped.
  try {
    if (const Spectrum* read = files_->asRead(shown[static_cast<std::size_t>(index)].path))
      checkFrequencyUnit(*read, request.system, read->name);
  } catch (const FitInputError& error) {
    fail(text(error.what()));
    return;
  }
  request.options.freeShift = shift_->isChecked();
  request.options.freeWidth = width_->isChecked();
  request.options.freePhase = phase_->isChecked();
  // A rate of 0 gives no start on the logarithmic scale: the fit's scan of decades does.
  const double rate = rate_();
  // A start outside the fit's limits is moved to the nearer one; for a rate that is 0, negative or
  // not finite, startRate keeps its default.
  if (std::isfinite(rate) && rate > 0)
    request.options.startRate = std::clamp(rate, kLowestRate, kHighestRate);

  // The spectra are shown on one axis; ppm become Hz with the axis' spectrometer
  // frequency, or the spin system's when it has none, as the model curve does.
  const FrequencyAxis& axis = files_->axis();
  request.unit = axis.unit;
  // One ppm is as many Hz as the spectrometer frequency has MHz: at 400 MHz a point at 2.5 ppm
  // lies at 1000 Hz. On an axis in Hz the factor is 1.
  const double hzPerUnit = axis.unit == FrequencyUnit::Ppm ? axis.mhz.value_or(request.system.Larmour) : 1.0;
  const PlotRange range = chart_->visibleRange();
  ShownPoints points = pointsWithin(spectrum, range.xMin, range.xMax, hzPerUnit);
  // One point more than the parameters leaves at least one degree of freedom for judging the
  // residuals: with 4 parameters, 5 points are needed.
  const auto needed = static_cast<std::size_t>(fittedParameterCount(request.options) + 1);
  if (points.x.size() < needed) {
    fail(tr("%1: the range shown holds %2 of its points; the fit needs at least %3")
             .arg(name)
             .arg(points.x.size())
             .arg(needed));
    return;
  }
  request.x = std::move(points.x);
  request.hz = std::move(points.hz);
  request.measured = std::move(points.values);
  // Taken now because the request is moved into the job below, while the progress line still needs
  // the number.
  const std::size_t count = request.x.size();

  // The options hold only a plain pointer to the progress. The copies of the shared pointer in the
  // two lambdas keep it alive while the fit runs, whatever the panel does with its own.
  auto progress = std::make_shared<QueuedProgress>(this);
  request.options.progress = progress.get();
  const bool started = job_.start(
      [request = std::move(request), progress]() mutable {
        PanelRateFitOutcome outcome = run(std::move(request));
        // A fit asked to stop counts as cancelled however far it got: the panel stays as it was.
        if (progress->cancelled()) outcome.end = PanelRateFitOutcome::End::Cancelled;
        return outcome;
      },
      [progress] { progress->cancel(); });
  // Nothing in the panel has changed up to here, so a job that did not start needs no undoing.
  // Iterations posted before fitProgress_ is set are no problem: they wait for this thread, which
  // is still busy here.
  if (!started) return;
  fitProgress_ = std::move(progress);
  setRunning(true);
  progress_->setText(tr("Fitting %1 (%2 points)…").arg(name).arg(count));
}

// Static, so it cannot reach the panel's widgets from the job's thread. Errors derived from
// std::exception become an outcome instead of leaving the job. `end` turns to Fitted only after
// the last step, so `result` is to be read only then: a failing free energy leaves it filled in an
// outcome that counts as failed.
PanelRateFitOutcome PanelRateFit::run(PanelRateFitRequest request) {
  PanelRateFitOutcome outcome;
  try {
    NoticeCounter notices;
    LineshapeModel model(request.system, request.hz, notices);
    outcome.result = fitRate(model, request.measured, request.options);
    outcome.notices = notices.count;
    if (request.temperature) {
      // The free energy of activation depends on the logarithm of the rate, hence the error is
      // handed over on the logarithmic scale.
      outcome.dG = freeEnergyOfActivation(*request.temperature, outcome.result.rate.value,
                                          outcome.result.logRateError);
    }
    outcome.end = PanelRateFitOutcome::End::Fitted;
  } catch (const FitCancelled&) {
    // Must stay ahead of the general handler, as handlers are tried in order and a cancelled fit
    // is not to be reported as a failed one.
    outcome.end = PanelRateFitOutcome::End::Cancelled;
  } catch (const std::exception& error) {
    outcome.end = PanelRateFitOutcome::End::Failed;
    outcome.failure = modelErrorReason(error);
  }
  // The outcome is kept in last_ after the progress is gone, so the pointer is cleared before the
  // request is stored, on all three ways out of the try block.
  request.options.progress = nullptr;
  outcome.request = std::move(request);
  return outcome;
}

// Only asks: the job still ends through showOutcome(), and Fit stays disabled until then. The
// Cancel controls are disabled at once, so the request is made a single time.
void PanelRateFit::cancel() {
  if (!running()) return;
  job_.cancel();
  cancelButton_->setEnabled(false);
  cancelAction_->setEnabled(false);
  progress_->setText(tr("Cancelling…"));
}

void PanelRateFit::showIteration(int iteration, double cost) {
  // Three decimals in exponent form keep very small and very large costs readable: 0.01234 shows
  // as 1.234e-02.
  progress_->setText(tr("Iteration %1, cost %2").arg(iteration).arg(cost, 0, 'e', 3));
}

// Resetting fitProgress_ first makes iterations still queued drop out, so none overwrites the
// closing line. A cancelled or failed fit returns before result_ is touched: the earlier result
// and any stale mark on it stay.
void PanelRateFit::showOutcome(const PanelRateFitOutcome& outcome) {
  fitProgress_.reset();
  setRunning(false);
  last_ = outcome;
  const QString name = text(outcome.request.spectrumName);
  switch (outcome.end) {
    case PanelRateFitOutcome::End::Cancelled:
      progress_->setText(tr("Fit cancelled"));
      return;
    case PanelRateFitOutcome::End::Failed:
      fail(tr("%1: the fit failed: %2").arg(name, outcome.failure));
      return;
    case PanelRateFitOutcome::End::Fitted:
      break;
  }
  const RateFitResult& fit = outcome.result;
  // A fit that stopped without converging differs in this line only; its best rate and residuals
  // are still shown and handed on.
  QString end = fit.converged ? tr("Fitted %1 in %2 iterations").arg(name).arg(fit.iterations)
                              : tr("Stopped after %1 iterations without converging (%2); the best point "
                                   "found is shown")
                                    .arg(fit.iterations)
                                    .arg(text(fit.solverMessage));
  if (fit.rateAtLimit)
    end += tr("; the rate ended at the limit of the fit: the spectrum does not determine it");
  if (outcome.notices > 0) end += tr("; %1 pivot warnings").arg(outcome.notices);
  progress_->setText(end);
  result_->setText(resultOf(outcome));
  // Takes back the grey that markStale() may have set; the mark itself went with the old text.
  result_->setStyleSheet(QString());
  // Read back with the data files' rule, which takes "." whatever the locale.
  const ParsedReal rounded = parseFileReal(significantText(fit.rate.value, kSliderRateDigits));
  emit rateFitted(rounded.status == RealStatus::Ok ? rounded.value : fit.rate.value);
  emit residualsReady(name, outcome.request.x, fit.residuals);
}

QString PanelRateFit::resultOf(const PanelRateFitOutcome& outcome) const {
  // Returns "value ± error unit", saying so when the error could not be determined.
  const auto valueText = [](const FittedValue& v, const QString& unit) {
    return text(fittedValueText(v)) + (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit) +
           (v.error ? QString() : tr(" (σ not determined)"));
  };
  const RateFitResult& fit = outcome.result;
  QStringList lines;
  lines << tr("k = %1").arg(valueText(fit.rate, tr("s⁻¹")));
  // run() sets dG only when the request has a temperature, so the temperature can be dereferenced
  // in this branch.
  if (outcome.dG) {
    lines << tr("ΔG‡ = %1 at %2 K")
                 .arg(valueText(*outcome.dG, tr("kJ/mol")),
                      text(significantText(*outcome.request.temperature, kReportValueDigits)));
  } else {
    lines << tr("ΔG‡: %1 records no temperature; type it in the Series tab").arg(text(outcome.request.spectrumName));
  }
  lines << tr("RMS residual %1 (%2 points)")
               .arg(text(significantText(fit.rmsResidual, kReportValueDigits)))
               .arg(fit.points);
  if (fit.shift) lines << tr("shift = %1").arg(valueText(*fit.shift, tr("Hz")));
  if (fit.width) lines << tr("extra width = %1").arg(valueText(*fit.width, tr("Hz")));
  if (fit.phase) lines << tr("phase = %1").arg(valueText(*fit.phase, tr("°")));
  return lines.join(QLatin1Char('\n'));
}

// Serves both a fit that could not start and one that failed while running. In the second case
// showOutcome() has already enabled Fit again before the error is shown.
void PanelRateFit::fail(const QString& message) {
  progress_->setText(tr("Fit failed: %1").arg(message));
  if (dialogs_.showError) dialogs_.showError(this, message);
}

// Fit and Cancel are never enabled together here, and each button changes with its action, so
// panel and menu agree.
void PanelRateFit::setRunning(bool running) {
  fitButton_->setEnabled(!running);
  fitAction_->setEnabled(!running);
  cancelButton_->setEnabled(running);
  cancelAction_->setEnabled(running);
}

void PanelRateFit::markStale(const QString& why) {
  if (result_->text().isEmpty()) return;
  // The mark goes on a line of its own below the result. The prefix searched for below has to
  // match its beginning, so the two wordings must change together.
  const QString mark = tr("(stale: %1)").arg(why);
  QString shown = result_->text();
  // One mark, the newest reason: a result marked before keeps its lines, not its old mark.
  if (const qsizetype at = shown.lastIndexOf(QStringLiteral("\n(stale: ")); at >= 0) shown.truncate(at);
  result_->setText(shown + QLatin1Char('\n') + mark);
  result_->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
}

}  // namespace vorlamm
