/*
 * Runs one rate fit at a time from the panel's current state and shows how it ended. Pressing Fit
 * gathers the chosen spectrum, the spin system, the options and the visible points into a request,
 * which the runner works on in its own thread. Iterations and the outcome come back as the
 * runner's signals, so the widgets are touched on the interface thread alone. The buttons and
 * actions follow the run: setRunning switches them when a fit starts and when its outcome arrives,
 * and cancelling only asks the runner to stop.
 */
#include "view/hand_fit.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/spin_system.h"
#include "files/number_syntax.h"
#include "files/number_text.h"
#include "fit/report_text.h"
#include "files/spin_system_editing.h"

namespace vorlamm {

namespace {

// The viewer's settings keep each extra's check box under this prefix and its text.
const QString kExtrasKey = QStringLiteral("workbench/fitFree");

// The digits of the rate the slider is moved to: far finer than any rate's error, and
// short enough for the rate field to read.
constexpr int kSliderRateDigits = 6;

QString text(const std::string& s) { return QString::fromStdString(s); }

// Returns "value ± error unit", saying so when the error could not be determined.
QString valueText(const FittedValue& v, const QString& unit) {
  // An undetermined error is recognised by v.error being empty. The note then follows the unit, as
  // in "k = … s⁻¹ (σ not determined)".
  return text(fittedValueText(v)) + (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit) +
         (v.error ? QString() : QStringLiteral(" (σ not determined)"));
}

}  // namespace

ShownPoints pointsWithin(const Spectrum& spectrum, double from, double to, double hzPerUnit) {
  const double low = std::min(from, to), high = std::max(from, to);
  ShownPoints shown;
  // Stopping at the shorter of x and y keeps a spectrum with unequal lengths from being read past
  // its end.
  for (std::size_t i = 0; i < spectrum.x.size() && i < spectrum.y.size(); ++i) {
    const double x = spectrum.x[i];
    // Written as a negated "inside" test so that a NaN frequency, which fails both comparisons, is
    // left out too.
    if (!(x >= low && x <= high)) continue;
    shown.x.push_back(x);
    shown.hz.push_back(x * hzPerUnit);
    shown.values.push_back(spectrum.y[i]);
  }
  return shown;
}

// The runner is a child of this panel and is destroyed with it. Its destructor cancels a running
// fit and waits for the thread, so closing the panel can take as long as the fit needs to notice
// the request.
HandFit::HandFit(SpectrumChart* chart, ViewerDialogs dialogs, std::function<SpinSystemValues()> system,
                 std::function<double()> rate, QWidget* parent)
    : QGroupBox(QStringLiteral("Fit"), parent),
      chart_(chart),
      dialogs_(std::move(dialogs)),
      system_(std::move(system)),
      rate_(std::move(rate)),
      runner_(new HandFitRunner(this)),
      spectrum_(new QComboBox(this)),
      shift_(new QCheckBox(QStringLiteral("Shift"), this)),
      width_(new QCheckBox(QStringLiteral("Width"), this)),
      phase_(new QCheckBox(QStringLiteral("Phase"), this)),
      fitButton_(new QPushButton(QStringLiteral("Fit"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      fitAction_(new QAction(QStringLiteral("&Fit rate"), this)),
      cancelAction_(new QAction(QStringLiteral("&Cancel fit"), this)),
      progress_(new QLabel(this)),
      result_(new QLabel(this)) {
  setObjectName(QStringLiteral("handFit"));
  setAccessibleName(QStringLiteral("Fit by hand"));

  spectrum_->setAccessibleName(QStringLiteral("Measured spectrum"));
  spectrum_->setToolTip(
      QStringLiteral("The spectrum to fit, among those shown; its points within the "
                     "frequency range the chart shows are fitted"));
  spectrum_->view()->setAccessibleName(QStringLiteral("Spectra shown"));
  spectrum_->view()->setToolTip(QStringLiteral("The spectra the chart shows, in the order they were opened"));
  // The box keeps a width of about 12 characters, so a long spectrum name does not widen the
  // panel.
  spectrum_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  spectrum_->setMinimumContentsLength(12);
  const struct {
    QCheckBox* box;
    const char* tip;
  } extras[] = {
      {shift_, "Also fit one frequency offset in Hz, added to every site"},
      {width_, "Also fit one extra line width in Hz, added to every site's 1/(π T2)"},
      {phase_, "Also fit a zero-order phase, which mixes the dispersion into the lineshape"},
  };
  const QSettings settings;
  for (const auto& extra : extras) {
    extra.box->setAccessibleName(extra.box->text());
    extra.box->setToolTip(QString::fromUtf8(extra.tip));
    // The label is part of the key: "Shift" is stored under "workbench/fitFreeShift". Renaming a
    // check box therefore also loses its saved choice.
    const QString key = kExtrasKey + extra.box->text();
    // Set before the signal is connected, so restoring a choice does not write it back to the
    // settings.
    extra.box->setChecked(settings.value(key, false).toBool());
    connect(extra.box, &QCheckBox::toggled, this, [key](bool on) { QSettings().setValue(key, on); });
  }
  fitButton_->setAccessibleName(QStringLiteral("Fit"));
  fitButton_->setToolTip(
      QStringLiteral("Fit the rate to the chosen spectrum, starting from the rate above; the slider "
                     "moves to the rate found"));
  cancelButton_->setAccessibleName(QStringLiteral("Cancel"));
  cancelButton_->setToolTip(QStringLiteral("Stop the running fit; the panel stays as it was"));
  progress_->setAccessibleName(QStringLiteral("Fit progress"));
  progress_->setToolTip(QStringLiteral("The fit's iteration and cost, or how it ended"));
  progress_->setWordWrap(true);
  progress_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  result_->setAccessibleName(QStringLiteral("Fit result"));
  result_->setToolTip(QStringLiteral("The last fit's rate, free energy of activation and RMS residual"));
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  auto* chooseRow = new QHBoxLayout;
  chooseRow->addWidget(new QLabel(QStringLiteral("Spectrum"), this));
  chooseRow->addWidget(spectrum_, 1);
  layout->addLayout(chooseRow);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(new QLabel(QStringLiteral("Also fit:"), this));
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
  connect(fitButton_, &QPushButton::clicked, this, &HandFit::fit);
  connect(cancelButton_, &QPushButton::clicked, this, &HandFit::cancel);
  connect(fitAction_, &QAction::triggered, this, &HandFit::fit);
  connect(cancelAction_, &QAction::triggered, this, &HandFit::cancel);
  connect(runner_, &HandFitRunner::iterationDone, this, &HandFit::showIteration);
  connect(runner_, &HandFitRunner::finished, this, &HandFit::showOutcome);
  // Puts the buttons and actions into their idle state; without it Cancel would start out enabled.
  setRunning(false);
  spectraChanged();
}

void HandFit::spectraChanged() {
  if (!chart_) return;
  // Read before the list is cleared, which also empties the current text.
  const QString chosen = spectrum_->currentText();
  QStringList names;
  for (const Spectrum& spectrum : chart_->spectra()) names << text(spectrum.name);
  spectrum_->clear();
  spectrum_->addItems(names);
  // The choice is kept by name, not by position: if "b" was chosen from a, b, c and a is closed,
  // "b" stays chosen at index 0. Among spectra of the same name the first is taken. When the name
  // is gone the first spectrum is chosen, or none (-1) if the list is empty.
  const int kept = names.indexOf(chosen);
  spectrum_->setCurrentIndex(kept >= 0 ? kept : (names.isEmpty() ? -1 : 0));
}

// Checks everything that could stop a fit before starting the thread. Each early return leaves the
// buttons, the last result and the last outcome as they were. The chart may be destroyed before
// this panel, in which case chart_ is null and nothing happens.
void HandFit::fit() {
  if (running() || !chart_) return;
  const std::vector<Spectrum>& shown = chart_->spectra();
  if (shown.empty()) {
    fail(QStringLiteral("Fit needs a measured spectrum: open one, then press Fit"));
    return;
  }
  // The combo box lists the spectra in the chart's order, so its index is also the index into
  // `shown`. This holds only while spectraChanged is called after each change of the chart's
  // spectra. The clamp turns -1 into 0 and a stale index into the last spectrum.
  const int index = std::clamp(spectrum_->currentIndex(), 0, static_cast<int>(shown.size()) - 1);
  const Spectrum& spectrum = shown[static_cast<std::size_t>(index)];
  const QString name = text(spectrum.name);

  HandFitRequest request;
  request.spectrumName = spectrum.name;
  request.temperature = spectrum.temperature;
  const SpinSystemValues values = system_();
  try {
    request.system = normalisedSpinSystem(values);
  } catch (const std::exception& error) {
    fail(QStringLiteral("%1: the spin system cannot be fitted: %2")
             .arg(name, text(modelFailureReason(error))));
    return;
  }
  request.options.freeShift = shift_->isChecked();
  request.options.freeWidth = width_->isChecked();
  request.options.freePhase = phase_->isChecked();
  // A rate of 0 gives no start on the logarithmic scale: the fit's scan of decades does.
  const double rate = rate_();
  // A rate that is NaN, infinite, zero or negative leaves startRate unset. Any other is brought
  // within the fit's limits first.
  if (std::isfinite(rate) && rate > 0)
    request.options.startRate = std::clamp(rate, kLowestRate, kHighestRate);

  // The chart holds the spectra in its axis' unit; ppm become Hz with the chart's
  // spectrometer frequency, or the spin system's when it has none, as the model curve does.
  const FrequencyAxis& axis = chart_->frequencyAxis();
  request.unit = axis.unit;
  // At 400 MHz one ppm is 400 Hz, so a point at 1.5 ppm is fitted at 600 Hz. An axis already in Hz
  // needs no scaling.
  const double hzPerUnit = axis.unit == FrequencyUnit::Ppm ? axis.mhz.value_or(values.mhz) : 1.0;
  const PlotRange range = chart_->visibleRange();
  ShownPoints points = pointsWithin(spectrum, range.xMin, range.xMax, hzPerUnit);
  // One point more than there are fitted parameters, so that at least one degree of freedom is
  // left: 4 parameters need 5 points.
  const auto needed = static_cast<std::size_t>(fittedParameterCount(request.options) + 1);
  if (points.x.size() < needed) {
    fail(QStringLiteral("%1: the range shown holds %2 of its points; the fit needs at least %3")
             .arg(name)
             .arg(points.x.size())
             .arg(needed));
    return;
  }
  // The chart's unit and Hz travel side by side: the model is computed at hz, while x goes back to
  // the chart with the residuals.
  request.x = std::move(points.x);
  request.hz = std::move(points.hz);
  request.measured = std::move(points.values);
  // Taken now because the request is moved into the runner two lines below, which leaves its
  // vectors unusable here.
  const std::size_t count = request.x.size();
  if (!runner_->start(std::move(request))) return;
  setRunning(true);
  progress_->setText(QStringLiteral("Fitting %1 (%2 points)…").arg(name).arg(count));
}

// Only passes the request on. The runner still counts as running until its outcome arrives, so Fit
// stays disabled, and Cancel is disabled here to show that the request was taken. showOutcome then
// restores the buttons.
void HandFit::cancel() {
  if (!running()) return;
  runner_->cancel();
  cancelButton_->setEnabled(false);
  cancelAction_->setEnabled(false);
  progress_->setText(QStringLiteral("Cancelling…"));
}

void HandFit::showIteration(int iteration, double cost) {
  // The cost is shown with three decimals in exponent form: 0.0125 reads 1.250e-02.
  progress_->setText(QStringLiteral("Iteration %1, cost %2").arg(iteration).arg(cost, 0, 'e', 3));
}

// Receives the single end signal of each started fit. A cancelled or failed fit returns early, so
// the result text and the slider keep what the last successful fit gave them, while last_ records
// every ending.
void HandFit::showOutcome(const HandFitOutcome& outcome) {
  // Comes before the switch because two of its cases return. The runner has already cleared its
  // own running flag when it emits the signal, so a new fit can start from here on.
  setRunning(false);
  last_ = outcome;
  const QString name = text(outcome.request.spectrumName);
  switch (outcome.end) {
    case HandFitOutcome::End::Cancelled:
      progress_->setText(QStringLiteral("Fit cancelled"));
      return;
    case HandFitOutcome::End::Failed:
      fail(QStringLiteral("%1: the fit failed: %2").arg(name, text(outcome.failure)));
      return;
    case HandFitOutcome::End::Fitted:
      break;
  }
  const RateFitResult& fit = outcome.result;
  // A fit that stopped without converging still counts as Fitted: its rate and residuals are
  // handed on as usual, and only this text tells the difference.
  QString end = fit.converged ? QStringLiteral("Fitted %1 in %2 iterations").arg(name).arg(fit.iterations)
                              : QStringLiteral(
                                    "Stopped after %1 iterations without converging (%2); the best point "
                                    "found is shown")
                                    .arg(fit.iterations)
                                    .arg(text(fit.solverMessage));
  if (fit.rateAtLimit)
    end += QStringLiteral(
        "; the rate ended at the limit of the fit: the spectrum does not "
        "determine it");
  if (outcome.notices > 0) end += QStringLiteral("; %1 pivot warnings").arg(outcome.notices);
  progress_->setText(end);
  result_->setText(resultOf(outcome));
  // Read back with the data files' rule, which takes "." whatever the locale.
  const ParsedReal rounded = parseFileReal(significantText(fit.rate.value, kSliderRateDigits));
  // The slider gets the rate to six digits, so 1234.5678 arrives as 1234.57. The result text above
  // is made from the full value. If the rounded text cannot be read back, the unrounded rate is
  // sent.
  emit rateFitted(rounded.status == RealStatus::Ok ? rounded.value : fit.rate.value);
  emit residualsReady(name, outcome.request.x, fit.residuals);
}

QString HandFit::resultOf(const HandFitOutcome& outcome) const {
  const RateFitResult& fit = outcome.result;
  QStringList lines;
  lines << QStringLiteral("k = ") + valueText(fit.rate, QStringLiteral("s⁻¹"));
  // The runner sets dG only when the spectrum records a temperature, so the temperature can be
  // dereferenced in this branch without a check of its own.
  if (outcome.dG) {
    lines << QStringLiteral("ΔG‡ = %1 at %2 K")
                 .arg(valueText(*outcome.dG, QStringLiteral("kJ/mol")),
                      text(significantText(*outcome.request.temperature, kReportValueDigits)));
  } else {
    lines << QStringLiteral("ΔG‡: %1 records no temperature").arg(text(outcome.request.spectrumName));
  }
  lines << QStringLiteral("RMS residual %1 (%2 points)")
               .arg(text(significantText(fit.rmsResidual, kReportValueDigits)))
               .arg(fit.points);
  // Each extra gets a line only when the result holds a value for it.
  if (fit.shift) lines << QStringLiteral("shift = ") + valueText(*fit.shift, QStringLiteral("Hz"));
  if (fit.width) lines << QStringLiteral("extra width = ") + valueText(*fit.width, QStringLiteral("Hz"));
  if (fit.phase) lines << QStringLiteral("phase = ") + valueText(*fit.phase, QStringLiteral("°"));
  return lines.join(QLatin1Char('\n'));
}

// Serves both a fit that could not start and one that failed on its thread. It leaves the buttons
// alone, so a caller that ends a run must call setRunning(false) first, as showOutcome does.
void HandFit::fail(const QString& message) {
  progress_->setText(QStringLiteral("Fit failed: ") + message);
  // The error callback may be empty; the message then appears on the progress line alone.
  if (dialogs_.showError) dialogs_.showError(this, message);
}

// Fit and Cancel are enabled in opposition, each button together with its action, so the menu and
// its shortcuts agree with the panel.
void HandFit::setRunning(bool running) {
  fitButton_->setEnabled(!running);
  fitAction_->setEnabled(!running);
  cancelButton_->setEnabled(running);
  cancelAction_->setEnabled(running);
}

}  // namespace vorlamm
